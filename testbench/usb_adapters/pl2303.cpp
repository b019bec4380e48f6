// A Prolific PL2303HX as Linux 6.1's pl2303 asks it. The driver tells the
// type from the device descriptor: bMaxPacketSize0 64, bcdUSB 1.10 and
// bcdDevice 3.00 make an HX. At probe it reads and writes the chip's vendor
// registers in a fixed sequence; at open it resets the data pipes, reads and
// writes the line coding, sets the flow control register and keeps an
// interrupt-IN transfer pending, then sets DTR and RTS. From then on TIOCMGET
// answers from the status of the last report, which this chip sends at every
// poll, as old as reportAge says. A break is a SEND_BREAK class request,
// as on CDC devices.

#include "testbench/usb_adapters/adapter_kinds.h"
#include "testbench/usb_adapters/pstn_requests.h"

#include <algorithm>
#include <array>
#include <map>

using std::chrono::nanoseconds;

namespace {

// pl2303.c's vendor register read and write; its other requests are the
// CDC PSTN ones.
constexpr std::uint8_t vendorRegister = 0x01;

// A vendor register read names the register with bit 7 of each byte of its
// address set (pl2303.c writes 0x0404 and reads it back as 0x8484, and reads
// flow control register 0 as 0x80). Registers never written read 0.
constexpr std::uint16_t readAddressBits = 0x8080;

// The line coding as at power-up, 9600 8N1, until the driver sets its own.
constexpr std::array<std::uint8_t, pstn::lineCodingSize> powerUpLineCoding{0x80, 0x25, 0x00, 0x00, 0, 0, 8};

// A report is a CDC SERIAL_STATE notification: an eight-byte header (class
// interface request 0x20, wLength 2), then the state, whose CTS is bit 7
// (pl2303.c's UART_STATE_INDEX 8 and UART_CTS). DCD, DSR and RI read off:
// the interface wires none of them.
const Bytes reportHeader{0xA1, 0x20, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
constexpr std::uint8_t ctsBit = 0x80;

constexpr std::uint8_t reportEndpoint = 0x81;

// bInterval 1: a report every 1 ms frame.
constexpr std::array<Endpoint, 3> endpoints{{
    {.address = reportEndpoint, .transfer = Transfer::Interrupt, .maxPacketSize = 10, .interval = 1},
    {.address = 0x02, .transfer = Transfer::Bulk, .maxPacketSize = 64},
    {.address = 0x83, .transfer = Transfer::Bulk, .maxPacketSize = 64},
}};
constexpr std::array<Interface, 1> interfaces{{
    {.interfaceClass = 0xFF, .subClass = 0x00, .protocol = 0x00, .classSpecific = {}, .endpoints = endpoints},
}};

// As a PL2303HX describes itself: USB 1.1, no serial number, bus-powered,
// 100 mA.
constexpr DeviceDescription pl2303{
    .usbVersion = 0x0110,
    .deviceClass = 0x00,
    .controlPacketSize = 64,
    .vendor = 0x067B,
    .product = 0x2303,
    .deviceVersion = 0x0300,
    .manufacturer = "Prolific Technology Inc.",
    .productName = "USB-Serial Controller",
    .serialNumber = "",
    .attributes = 0x80,
    .maxPower = 50,
    .interfaces = interfaces,
};

class Pl2303 final : public AdapterModel {
public:
    explicit Pl2303(BusInterface &bus) : lines(bus) {}

    const DeviceDescription &description() const override { return pl2303; }

    std::optional<Bytes> control(const SetupPacket &setup, std::span<const std::uint8_t> data,
                                 nanoseconds at) override
    {
        using namespace RequestType;
        switch (requestKey(setup)) {
        case requestKey(vendorDeviceIn, vendorRegister):
            return readBlock({registerAt(static_cast<std::uint16_t>(setup.value & ~readAddressBits))}, setup.length);
        case requestKey(vendorDeviceOut, vendorRegister):
            registers[setup.value] = static_cast<std::uint8_t>(setup.index & 0xFF);
            return Bytes{};
        case requestKey(classInterfaceIn, pstn::getLineCoding):
            return readBlock(Bytes(lineCoding.begin(), lineCoding.end()), setup.length);
        case requestKey(classInterfaceOut, pstn::setLineCoding):
            if (data.size() != pstn::lineCodingSize)
                return std::nullopt;
            std::ranges::copy(data, lineCoding.begin());
            return Bytes{};
        case requestKey(classInterfaceOut, pstn::setControlLineState):
        case requestKey(classInterfaceOut, pstn::sendBreak):
            return pstn::moveLines(setup, lines, at);
        }
        return std::nullopt;
    }

    std::optional<nanoseconds> nextPacketAt(std::uint8_t endpoint, nanoseconds earliest) const override
    {
        return endpoint == reportEndpoint ? std::optional(earliest) : std::nullopt;
    }

    Bytes sendPacket(std::uint8_t, nanoseconds at) override
    {
        Bytes report = reportHeader;
        report.insert(report.end(), {reportedCts(lines, at) ? ctsBit : std::uint8_t{0}, 0x00});
        return report;
    }

private:
    std::uint8_t registerAt(std::uint16_t address) const
    {
        const auto written = registers.find(address);
        return written == registers.end() ? 0 : written->second;
    }

    ModemLines lines;
    std::map<std::uint16_t, std::uint8_t> registers;
    std::array<std::uint8_t, pstn::lineCodingSize> lineCoding = powerUpLineCoding;
};

}

std::unique_ptr<AdapterModel> makePl2303(BusInterface &bus)
{
    return std::make_unique<Pl2303>(bus);
}
