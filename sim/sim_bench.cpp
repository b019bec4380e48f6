#include "sim/sim_bench.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// The shortest text that reads back as the same number: 0.02, 200, 1000.
std::string decimal(double value)
{
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return {text.data(), end};
}

// A wait that is not a positive number of milliseconds lets no time pass, and
// one beyond a day counts as a day, so no argument can overflow the clock.
std::chrono::nanoseconds virtualDuration(double milliseconds)
{
    constexpr double dayMs = 24.0 * 60 * 60 * 1000;
    if (!(milliseconds > 0))
        return {};
    const std::chrono::duration<double, std::milli> wait{std::min(milliseconds, dayMs)};
    return std::chrono::round<std::chrono::nanoseconds>(wait);
}

}

std::int16_t SimBench::fourPorts(std::string_view settings)
{
    constexpr std::array<std::string_view, 4> ports{
        "COM1:9600,N,8,1", "COM2:9600,N,8,1", "COM3:9600,N,8,1", "COM4:9600,N,8,1"};
    return std::ranges::find(ports, settings) != ports.end() ? 1 : 0;
}

void SimBench::setFaults(const BenchFaults &newFaults)
{
    faults = newFaults;
    wiring = wiringWith(faults);
    virtualChip.setPresent(!faults.chipUnpowered);
    ctsHistory.clear();
    settle();
}

// Each fault is a change to one row of the interface, or to a wire.
SimBench::Wiring SimBench::wiringWith(const BenchFaults &faults)
{
    Wiring wiring;
    if (faults.sdaSclSwapped) {
        wiring.dtr.busLine = &BusLevels::scl;
        wiring.rts.busLine = &BusLevels::sda;
        wiring.cts.busLine = &BusLevels::scl;
    }
    if (faults.ctsUnconnected)
        wiring.cts.busLine = nullptr;
    if (faults.resetUnconnected)
        wiring.txd.busLine = nullptr;
    return wiring;
}

std::int16_t SimBench::OPENCOM(const char *settings)
{
    const std::string_view text = settings ? settings : "";
    note("OPENCOM " + std::string(text));
    closePort();
    const std::int16_t result = openPort(text);
    portIsOpen = result != 0;
    return result;
}

void SimBench::CLOSECOM()
{
    note("CLOSECOM");
    closePort();
}

void SimBench::DTR(std::int32_t state) { drive(wiring.dtr, state); }
void SimBench::RTS(std::int32_t state) { drive(wiring.rts, state); }
void SimBench::TXD(std::int32_t state) { drive(wiring.txd, state); }

// A lagging CTS answers with the last level it had at the moment the lag
// reaches back to; what lies before that moment is no longer needed.
std::int16_t SimBench::CTS()
{
    note(wiring.cts.portLine);
    if (!portIsOpen)
        return 0;
    settle();
    if (faults.ctsLag <= std::chrono::microseconds::zero())
        return ctsLevel() ? 1 : 0;
    const auto then = now - std::chrono::nanoseconds(faults.ctsLag);
    while (ctsHistory.size() > 1 && ctsHistory[1].at <= then)
        ctsHistory.pop_front();
    return ctsHistory.front().at <= then && ctsHistory.front().on ? 1 : 0;
}

void SimBench::DELAY(double milliseconds)
{
    note("DELAY " + decimal(milliseconds));
    now += virtualDuration(milliseconds);
    if (realWait)
        realWait(milliseconds);
}

void SimBench::TIMEINIT()
{
    note("TIMEINIT");
}

void SimBench::note(std::string call)
{
    catchUpWithRealTime();
    if (recording)
        record.push_back(std::move(call));
}

void SimBench::catchUpWithRealTime()
{
    if (realStart)
        now = std::max(now, std::chrono::nanoseconds(std::chrono::steady_clock::now() - *realStart));
}

void SimBench::drive(const Wire &wire, std::int32_t state)
{
    note(std::string(wire.portLine) + ' ' + std::to_string(state));
    if (portIsOpen)
        setOutput(wire, state != 0);
}

// The chip may have let go of SDA since the last call (taken off the bench),
// so the wires are settled before the output changes: the chip must see one
// change at a time.
void SimBench::setOutput(const Wire &wire, bool on)
{
    if (!wire.busLine)
        return;
    settle();
    master.*wire.busLine = on != wire.inverted;
    settle();
}

// SCL is let go before SDA, so a port that closes inside a transaction, SDA
// low, ends it with a stop condition rather than a stray data bit.
void SimBench::closePort()
{
    if (!portIsOpen)
        return;
    for (const Wire &wire : {wiring.rts, wiring.dtr, wiring.txd})
        setOutput(wire, false);
    portIsOpen = false;
}

// Open drain: a wire is high only while nobody pulls it low.
BusLevels SimBench::wires() const
{
    return {.sda = master.sda && virtualChip.releasesSda() && !faults.sdaHeldLow,
            .scl = master.scl,
            .rstb = master.rstb};
}

bool SimBench::ctsLevel() const
{
    return wiring.cts.busLine && (wires().*wiring.cts.busLine != wiring.cts.inverted);
}

// The chip answers a falling SCL with a change of SDA, which it must see in
// turn; the wires rest once it has nothing more to say.
void SimBench::settle()
{
    for (BusLevels levels = wires(); levels != seen; levels = wires()) {
        seen = levels;
        if (recording)
            trace.record(now, levels);
        virtualChip.observe(levels, now);
    }
    const bool cts = ctsLevel();
    if (faults.ctsLag > std::chrono::microseconds::zero() && (ctsHistory.empty() || ctsHistory.back().on != cts))
        ctsHistory.push_back({now, cts});
}
