#include "receiver_cli/stop_request.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t stopSignalled = 0;

void noteStop(int) { stopSignalled = 1; }

}

// Without SA_RESTART, a read of standard input waiting for the next command
// returns at once, so a prompt ends on Ctrl+C as a scan does.
void requestStopOnSignals()
{
#ifdef _WIN32
    std::signal(SIGINT, noteStop);
    std::signal(SIGTERM, noteStop);
#else
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
#endif
}

bool stopRequested() { return stopSignalled != 0; }
