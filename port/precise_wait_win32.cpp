#include "port/precise_wait.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <mmsystem.h>

namespace {

// QueryPerformanceCounter underneath: a steady count at well under a
// microsecond, fine enough to end a 20 us bus step on time.
using Clock = std::chrono::steady_clock;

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
// tick and a scheduling delay after `wakeUp`; it may wake a little earlier.
void sleepUntil(Clock::time_point wakeUp)
{
    const auto left = std::chrono::floor<std::chrono::milliseconds>(wakeUp - Clock::now());
    if (left.count() > 0)
        Sleep(static_cast<DWORD>(left.count()));
}

void spinUntil(Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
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
    const auto start = Clock::now();
    const auto length = span(milliseconds);
    const auto wakeBefore = timerTick() + spinMargin;
    if (length > wakeBefore)
        sleepUntil(start + length - wakeBefore);
    spinUntil(start + length);
}
