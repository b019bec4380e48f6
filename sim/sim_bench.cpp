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

void SimBench::DTR(std::int32_t state) { drive(BusInterface::Output::DTR, "DTR", state); }
void SimBench::RTS(std::int32_t state) { drive(BusInterface::Output::RTS, "RTS", state); }
void SimBench::TXD(std::int32_t state) { drive(BusInterface::Output::TXD, "TXD", state); }

std::int16_t SimBench::CTS()
{
    note("CTS");
    return portIsOpen && board.cts(now) ? 1 : 0;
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

void SimBench::drive(BusInterface::Output output, const char *name, std::int32_t state)
{
    note(std::string(name) + ' ' + std::to_string(state));
    if (portIsOpen)
        board.drive(output, state != 0, now);
}

void SimBench::closePort()
{
    if (!portIsOpen)
        return;
    board.release(now);
    portIsOpen = false;
}
