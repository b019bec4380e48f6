#include "usbip_adapters/adapter_model.h"

#include <utility>

std::chrono::nanoseconds nextFrameAfter(std::chrono::nanoseconds at)
{
    return (at / usbFrame + 1) * usbFrame;
}

void ModemLines::set(bool dtr, bool rts, std::chrono::nanoseconds at)
{
    dtrOn = dtr;
    rtsOn = rts;
    bus.drive(BusInterface::Output::RTS, rts, at);
    bus.drive(BusInterface::Output::DTR, dtr, at);
}

void ModemLines::setBreak(bool on, std::chrono::nanoseconds at)
{
    bus.drive(BusInterface::Output::TXD, on, at);
}

bool ReportedCts::take(ModemLines &lines, std::chrono::nanoseconds at)
{
    const bool now = lines.cts(at);
    return std::exchange(loaded, now).value_or(now);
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
