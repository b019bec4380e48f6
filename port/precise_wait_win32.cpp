#include "port/precise_wait.h"

#include <cstdint>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <mmsystem.h>

namespace {

// Waits count QueryPerformanceCounter's ticks: a steady count at well under
// a microsecond (10 MHz on current Windows), read directly rather than through
// the C++ library's clock, whose source differs between mingw-w64's flavours.
// A deadline in whole ticks, rounded up, is never reached early.
class PerformanceCounter {
public:
    static std::int64_t now()
    {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        return count.QuadPart;
    }

    // The ticks in `span`, rounded up, without overflow for any wait up to
    // PreciseWait::longest.
    static std::int64_t ticks(std::chrono::nanoseconds span)
    {
        constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
        const std::int64_t seconds = span.count() / nanosecondsPerSecond;
        const std::int64_t rest = span.count() % nanosecondsPerSecond;
        return seconds * perSecond() + (rest * perSecond() + nanosecondsPerSecond - 1) / nanosecondsPerSecond;
    }

    static std::int64_t perSecond()
    {
        static const std::int64_t frequency = [] {
            LARGE_INTEGER ticksPerSecond;
            QueryPerformanceFrequency(&ticksPerSecond);
            return ticksPerSecond.QuadPart;
        }();
        return frequency;
    }
};

// Sleep() ends only on a tick of the system timer, 15.6 ms apart unless some
// program asked for finer ones. Asking once, for the whole process, for 1 ms
// ticks lets a sleep end within about a millisecond of its time; Windows drops
// the request when the process ends. Gives the tick in force from then on.
std::chrono::microseconds timerTick()
{
    static const bool fineTicks = timeBeginPeriod(1) == TIMERR_NOERROR;
    return fineTicks ? std::chrono::milliseconds(1) : std::chrono::microseconds(15625);
}

// Sleeps whole milliseconds, rounded down, so that it wakes no later than a
// tick and a scheduling delay after `wakeUp` (in counter ticks); it may wake
// a little earlier.
void sleepUntil(std::int64_t wakeUp)
{
    const std::int64_t left = wakeUp - PerformanceCounter::now();
    const std::int64_t milliseconds = left > 0 ? left * 1000 / PerformanceCounter::perSecond() : 0;
    if (milliseconds > 0)
        Sleep(static_cast<DWORD>(milliseconds));
}

void spinUntil(std::int64_t deadline)
{
    while (PerformanceCounter::now() < deadline) {
    }
}

}

void PreciseWait::prepare()
{
    timerTick();
}

// A sleep here is late by up to a whole tick, not by the tens of microseconds
// of a Linux wake-up, so it wakes a tick plus spinMargin before the deadline.
// With 1 ms ticks a second's wait spins at most about 1.5 ms of it. Waits
// called before prepare() ask for the fine ticks themselves, so they are as
// exact.
void PreciseWait::wait(double milliseconds) const
{
    const std::int64_t start = PerformanceCounter::now();
    const auto length = span(milliseconds);
    const std::int64_t deadline = start + PerformanceCounter::ticks(length);
    const auto wakeBefore = timerTick() + spinMargin;
    if (length > wakeBefore)
        sleepUntil(deadline - PerformanceCounter::ticks(wakeBefore));
    spinUntil(deadline);
}
