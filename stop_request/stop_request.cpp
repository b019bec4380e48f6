#include "stop_request/stop_request.h"

#include "stop_request/stop_state.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The read end is the event loop's, the write end the handler's; both never
// block, so a burst of signals cannot stall the handler.
int wakeUp[2] = {-1, -1};

void noteSignal(int signal)
{
    const int savedErrno = errno;
    noteStop(signal);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeUp[1], &byte, 1);
    errno = savedErrno;
}

// SA_RESTART: a read, a write or a wait that a signal interrupts goes on, so
// no line call is cut short by the request.
void handle(int signal)
{
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}

void installStopRequest(StopProgramKind kind)
{
    if (wakeUp[0] < 0 && pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        wakeUp[0] = wakeUp[1] = -1;
    handle(SIGINT);
    handle(SIGTERM);
    handle(SIGHUP);
    // A write to a closed pipe then fails with EPIPE, harmlessly.
    if (kind == StopProgramKind::Console)
        handle(SIGPIPE);
}

int stopRequestDescriptor()
{
    return wakeUp[0];
}

std::string_view stopReason()
{
    switch (stopSignal()) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
    default:
        return {};
    }
}
