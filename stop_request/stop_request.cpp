#include "stop_request/stop_request.h"

#include "stop_request/stop_state.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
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
// no line call is cut short by the request; the waits on standard input and
// output poll for it instead (readUnlessStopped). A signal the caller chose
// to ignore stays ignored: nohup's SIGHUP, the SIGINT of a script's
// background job.
void handle(int signal)
{
    struct sigaction was {};
    if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

// Waits until the descriptor is ready for the events or a stop is requested;
// false for a stop. A descriptor ready at the stop still counts, so the
// results a stopped scan gives at its end are written where they can be.
bool readyUnlessStopped(int descriptor, short events)
{
    std::array<pollfd, 2> watched{{{descriptor, events, 0}, {wakeUp[0], POLLIN, 0}}};
    for (;;) {
        const bool stopping = stopRequested();
        const int ready = poll(watched.data(), watched.size(), stopping ? 0 : -1);
        if (ready < 0 && errno != EINTR)
            return true; // the read or the write says what is wrong
        if (ready > 0 && watched[0].revents != 0)
            return true;
        if (stopping)
            return false;
        // A request already answered (forgetStopRequest) left its bytes.
        char stale[64];
        while (watched[1].revents != 0 && read(wakeUp[0], stale, sizeof stale) > 0) {
        }
    }
}

long unlessStopped(int descriptor, short events, auto transfer)
{
    if (!readyUnlessStopped(descriptor, events)) {
        errno = ECANCELED;
        return -1;
    }
    ssize_t count = 0;
    do
        count = transfer();
    while (count < 0 && errno == EINTR);
    return count;
}

}

void installStopRequest(StopProgramKind kind)
{
    if (wakeUp[0] < 0 && pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        wakeUp[0] = wakeUp[1] = -1;
    handle(SIGINT);
    handle(SIGTERM);
    handle(SIGHUP);
    if (kind == StopProgramKind::Console) {
        // A write to a closed pipe then fails with EPIPE, harmlessly.
        handle(SIGPIPE);
        // Output redirected into a file beyond a size limit (ulimit -f) then
        // fails its write with EFBIG, which the program says and ends on in
        // order, instead of being killed with the chip perhaps in reset.
        std::signal(SIGXFSZ, SIG_IGN);
    }
}

// Ready for reading, a read gives at least one byte or the end at once.
long readUnlessStopped(int descriptor, char *bytes, std::size_t size)
{
    return unlessStopped(descriptor, POLLIN, [&] { return read(descriptor, bytes, size); });
}

// Ready for writing, a pipe takes PIPE_BUF bytes without blocking.
long writeUnlessStopped(int descriptor, const char *bytes, std::size_t size)
{
    return unlessStopped(descriptor, POLLOUT,
                         [&] { return write(descriptor, bytes, std::min<std::size_t>(size, PIPE_BUF)); });
}

int stopRequestDescriptor()
{
    return wakeUp[0];
}

bool stopByClosedOutput()
{
    return stopSignal() == SIGPIPE;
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
