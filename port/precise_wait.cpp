#include "port/precise_wait.h"

#include <cerrno>
#include <sys/prctl.h>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

// Clock is CLOCK_MONOTONIC underneath, so its time points are that clock's
// readings and the kernel can sleep until one of them.
void sleepUntil(Clock::time_point wakeUp)
{
    const auto sinceStart = wakeUp.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceStart);
    const timespec at{static_cast<time_t>(seconds.count()),
                      static_cast<long>(std::chrono::nanoseconds(sinceStart - seconds).count())};
    // An absolute deadline lets a signal's interruption simply sleep again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

void spinUntil(Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
    }
}

}

void PreciseWait::prepare()
{
    prctl(PR_SET_TIMERSLACK, 1UL);
}

void PreciseWait::wait(double milliseconds) const
{
    const auto start = Clock::now();
    const auto length = span(milliseconds);
    if (length > spinMargin)
        sleepUntil(start + length - spinMargin);
    spinUntil(start + length);
}
