#pragma once

#include <chrono>

// Waits that end no sooner than asked and only a fraction of a microsecond
// later: a bus step is 20 us, which a sleep alone overshoots several times
// over (the kernel's timer slack is 50 us, its wake-up some tens more). Short
// waits therefore spin on the monotonic clock; long ones sleep until shortly
// before their deadline and spin the rest, so that the second-long waits of
// power-up and seek cost next to no processor time.
class PreciseWait {
public:
    // A bogus wait freezes the window no longer than this; the chip's longest
    // wait is a second.
    static constexpr std::chrono::nanoseconds longest = std::chrono::seconds(10);
    // How long before its deadline a sleeping wait wakes to spin: more than
    // the wake-up takes, even with the default timer slack, and little enough
    // to keep a second's wait below a thousandth of a processor.
    static constexpr std::chrono::nanoseconds spinMargin = std::chrono::microseconds(500);

    // Lets the calling thread's sleeps end within a nanosecond of their timer
    // instead of the default 50 us, so the spin after them stays short. Waits
    // are exact without it, and it may be repeated at any time.
    void prepare();

    // Returns no sooner than `milliseconds` after the call, fractions of a
    // nanosecond rounded up. Returns at once for NaN and for values not above
    // zero; waits at most `longest`.
    void wait(double milliseconds) const;

    // The time that wait(milliseconds) waits.
    static std::chrono::nanoseconds span(double milliseconds);
};

// The same on every platform; only the waiting itself differs.
inline std::chrono::nanoseconds PreciseWait::span(double milliseconds)
{
    const std::chrono::duration<double, std::milli> asked(milliseconds);
    // Written so that NaN, which compares false, returns here too.
    if (!(asked > asked.zero()))
        return std::chrono::nanoseconds::zero();
    if (asked >= longest)
        return longest;
    return std::chrono::ceil<std::chrono::nanoseconds>(asked);
}
