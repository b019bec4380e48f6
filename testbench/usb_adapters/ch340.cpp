// A WCH CH340 as Linux 6.1's ch341 asks it. At probe the driver reads the
// chip's version, initialises the UART, writes the baud rate divisor and (on
// a version from 0x30 on) the line control register, sets DTR and RTS, and
// reads the break register: a chip that stalls that read gets a simulated
// break, a NUL byte at a low speed, which would never hold TXD. At open it
// reads the modem status once and keeps an interrupt-IN transfer pending;
// from then on TIOCMGET answers from the status of the last report, which
// this chip sends at every poll, as old as reportAge says. A break clears
// bit 0 of register 0x05.

#include "testbench/usb_adapters/adapter_kinds.h"

#include <array>

using std::chrono::nanoseconds;

namespace {

// ch341.c's vendor requests to the device.
constexpr std::uint8_t readVersion = 0x5F;
constexpr std::uint8_t readRegisters = 0x95;
constexpr std::uint8_t writeRegisters = 0x9A;
constexpr std::uint8_t initialiseUart = 0xA1;
constexpr std::uint8_t modemControl = 0xA4;

// Any version from 0x30 on takes the line control in register 0x18, the
// path ch341.c's comments describe for current chips; the driver tells no
// versions apart beyond 0x27 and 0x30.
constexpr std::uint8_t chipVersion = 0x31;

// The registers the driver reads and writes, two at a time: wValue names
// them (first in the low byte), wIndex carries their values the same way.
constexpr std::uint8_t breakRegister = 0x05; // bit 0 clear: TXD held in a break
constexpr std::uint8_t modemStatusRegister = 0x06;
constexpr std::uint8_t lineControlRegister = 0x18;
constexpr std::uint8_t notBreaking = 0x01;
// Receive and transmit on, eight data bits, no parity, one stop bit.
constexpr std::uint8_t lineControl8N1 = 0xC3;

// The modem status, in register 0x06 and in each report, active low: CTS
// bit 0, DSR, RI and DCD above it; the interface wires none of those three,
// so they read inactive, as the bits above them.
constexpr std::uint8_t ctsBit = 0x01;

// MODEM_CTRL's value is the complement of DTR (bit 5) and RTS (bit 6).
constexpr std::uint16_t dtrBit = 0x20;
constexpr std::uint16_t rtsBit = 0x40;

// A report: the modem status in byte 2 of at least four (ch341.c reads it
// there and ignores shorter reports). The other bytes' meaning is not
// documented; they are sent as 0.
constexpr std::size_t reportSize = 4;
constexpr std::size_t reportStatusAt = 2;

constexpr std::uint8_t reportEndpoint = 0x81;

// bInterval 1: a report every 1 ms frame.
constexpr std::array<Endpoint, 3> endpoints{{
    {.address = 0x82, .transfer = Transfer::Bulk, .maxPacketSize = 32},
    {.address = 0x02, .transfer = Transfer::Bulk, .maxPacketSize = 32},
    {.address = reportEndpoint, .transfer = Transfer::Interrupt, .maxPacketSize = 8, .interval = 1},
}};
constexpr std::array<Interface, 1> interfaces{{
    {.interfaceClass = 0xFF, .subClass = 0x01, .protocol = 0x02, .classSpecific = {}, .endpoints = endpoints},
}};

// As a CH340G describes itself: USB 1.1, vendor class, no manufacturer or
// serial number string, bus-powered, 98 mA.
constexpr DeviceDescription ch340{
    .usbVersion = 0x0110,
    .deviceClass = 0xFF,
    .controlPacketSize = 8,
    .vendor = 0x1A86,
    .product = 0x7523,
    .deviceVersion = 0x0254,
    .manufacturer = "",
    .productName = "USB Serial",
    .serialNumber = "",
    .attributes = 0x80,
    .maxPower = 49,
    .interfaces = interfaces,
};

class Ch340 final : public AdapterModel {
public:
    explicit Ch340(BusInterface &bus) : lines(bus)
    {
        // At power-up TXD idles, not in a break.
        registers[breakRegister] = notBreaking;
        registers[lineControlRegister] = lineControl8N1;
    }

    const DeviceDescription &description() const override { return ch340; }

    std::optional<Bytes> control(const SetupPacket &setup, std::span<const std::uint8_t>, nanoseconds at) override
    {
        using namespace RequestType;
        const auto first = static_cast<std::uint8_t>(setup.value & 0xFF);
        const auto second = static_cast<std::uint8_t>(setup.value >> 8);
        switch (requestKey(setup)) {
        case requestKey(vendorDeviceIn, readVersion):
            return readBlock({chipVersion, 0x00}, setup.length);
        case requestKey(vendorDeviceOut, initialiseUart):
            // No data flows: a fresh UART changes nothing on the bench.
            return Bytes{};
        case requestKey(vendorDeviceIn, readRegisters):
            return readBlock({registerAt(first, at), registerAt(second, at)}, setup.length);
        case requestKey(vendorDeviceOut, writeRegisters):
            registers[first] = static_cast<std::uint8_t>(setup.index & 0xFF);
            registers[second] = static_cast<std::uint8_t>(setup.index >> 8);
            if (first == breakRegister || second == breakRegister)
                lines.setBreak((registers[breakRegister] & notBreaking) == 0, at);
            return Bytes{};
        case requestKey(vendorDeviceOut, modemControl):
            lines.set((setup.value & dtrBit) == 0, (setup.value & rtsBit) == 0, at);
            return Bytes{};
        }
        return std::nullopt;
    }

    std::optional<nanoseconds> nextPacketAt(std::uint8_t endpoint, nanoseconds earliest) const override
    {
        return endpoint == reportEndpoint ? std::optional(earliest) : std::nullopt;
    }

    Bytes sendPacket(std::uint8_t, nanoseconds at) override
    {
        Bytes report(reportSize, 0);
        report[reportStatusAt] = modemStatus(reportedCts(lines, at));
        return report;
    }

private:
    static std::uint8_t modemStatus(bool cts) { return static_cast<std::uint8_t>(cts ? ~ctsBit : 0xFF); }

    std::uint8_t registerAt(std::uint8_t address, nanoseconds at)
    {
        return address == modemStatusRegister ? modemStatus(lines.cts(at)) : registers[address];
    }

    ModemLines lines;
    std::array<std::uint8_t, 256> registers{};
};

}

std::unique_ptr<AdapterModel> makeCh340(BusInterface &bus)
{
    return std::make_unique<Ch340>(bus);
}
