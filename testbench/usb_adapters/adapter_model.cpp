#include "testbench/usb_adapters/adapter_model.h"

std::chrono::nanoseconds nextFrameAfter(std::chrono::nanoseconds at)
{
    return (at / usbFrame + 1) * usbFrame;
}

// CTS as the bench starts, before any line has moved.
ModemLines::ModemLines(BusInterface &interface)
    : bus(interface), ctsHistory{{std::chrono::nanoseconds::min(), interface.cts(std::chrono::nanoseconds::zero())}}
{
}

void ModemLines::set(bool dtr, bool rts, std::chrono::nanoseconds at)
{
    dtrOn = dtr;
    rtsOn = rts;
    bus.drive(BusInterface::Output::RTS, rts, at);
    bus.drive(BusInterface::Output::DTR, dtr, at);
    keepCts(at);
}

void ModemLines::setBreak(bool on, std::chrono::nanoseconds at)
{
    bus.drive(BusInterface::Output::TXD, on, at);
    keepCts(at);
}

// CTS as the change at `at` left it. Levels that ended more than a frame
// before it are out of ctsBefore's reach from now on.
void ModemLines::keepCts(std::chrono::nanoseconds at)
{
    ctsHistory.push_back({at, bus.cts(at)});
    while (ctsHistory.size() > 1 && ctsHistory[1].from < at - usbFrame)
        ctsHistory.pop_front();
}

bool ModemLines::ctsBefore(std::chrono::nanoseconds at) const
{
    bool on = ctsHistory.front().on;
    for (const CtsFrom &level : ctsHistory)
        if (level.from < at)
            on = level.on;
    return on;
}

bool reportedCts(const ModemLines &lines, std::chrono::nanoseconds at)
{
    return lines.ctsBefore(at - reportAge);
}

std::optional<std::chrono::nanoseconds> AdapterModel::nextPacketAt(std::uint8_t, std::chrono::nanoseconds) const
{
    return std::nullopt;
}

Bytes AdapterModel::sendPacket(std::uint8_t, std::chrono::nanoseconds)
{
    return {};
}

Bytes readBlock(Bytes known, std::uint16_t length)
{
    known.resize(length);
    return known;
}
