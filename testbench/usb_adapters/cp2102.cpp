// A Silicon Labs CP2102 as Linux 6.1's cp210x asks it. At probe the driver
// reads the part number, once with one byte and once with two (a genuine
// CP2102 gives both, and so may embed events); at open it enables the UART,
// sets the baud rate, the line format, the special characters and the flow
// control (which carries DTR and RTS too), then DTR and RTS. A TIOCMGET is a
// GET_MDMSTS request, a break SET_BREAK; at close it asks the transmit queue
// (GET_COMM_STATUS), purges and disables the UART. Its bulk-in endpoint
// answers NAK: no data ever comes.

#include "testbench/usb_adapters/adapter_kinds.h"

#include <algorithm>
#include <array>

using std::chrono::nanoseconds;

namespace {

// cp210x.c's requests to the interface, and the vendor-specific one to the
// device with the register it reads in wValue.
constexpr std::uint8_t enableInterface = 0x00;
constexpr std::uint8_t setLineControl = 0x03;
constexpr std::uint8_t setBreak = 0x05;
constexpr std::uint8_t setModemHandshake = 0x07;
constexpr std::uint8_t getModemStatus = 0x08;
constexpr std::uint8_t getCommStatus = 0x10;
constexpr std::uint8_t purge = 0x12;
constexpr std::uint8_t setFlow = 0x13;
constexpr std::uint8_t getFlow = 0x14;
constexpr std::uint8_t embedEvents = 0x15;
constexpr std::uint8_t setChars = 0x19;
constexpr std::uint8_t setBaudRate = 0x1E;
constexpr std::uint8_t vendorSpecific = 0xFF;

constexpr std::uint16_t partNumberRegister = 0x370B;
constexpr std::uint8_t cp2102PartNumber = 0x02;

// SET_MHS's value and GET_MDMSTS's byte: DTR bit 0, RTS bit 1 (the outputs
// as set), CTS bit 4 (DSR, RI and DCD above it read off: the interface wires
// none of them); bits 8 and 9 of SET_MHS say which of DTR and RTS it sets.
constexpr std::uint16_t dtrBit = 0x0001;
constexpr std::uint16_t rtsBit = 0x0002;
constexpr std::uint8_t ctsBit = 0x10;
constexpr std::uint16_t dtrChanges = 0x0100;
constexpr std::uint16_t rtsChanges = 0x0200;

// SET_FLOW's 16 bytes, four little-endian words: the first's bits 0-1 set
// DTR (0 inactive, 1 active, 2 receive handshake), the second's bits 6-7 RTS
// alike. A handshake line stays active while the receive buffer has room,
// which with no data coming is always. At reset both are inactive and no
// handshake is on: all sixteen bytes 0.
constexpr std::size_t flowSize = 16;
constexpr std::size_t controlHandshakeAt = 0;
constexpr std::size_t flowReplaceAt = 4;
constexpr int rtsModeShift = 6;

constexpr std::array<Endpoint, 2> endpoints{{
    {.address = 0x81, .transfer = Transfer::Bulk, .maxPacketSize = 64},
    {.address = 0x01, .transfer = Transfer::Bulk, .maxPacketSize = 64},
}};
constexpr std::array<Interface, 1> interfaces{{
    {.interfaceClass = 0xFF, .subClass = 0x00, .protocol = 0x00, .classSpecific = {}, .endpoints = endpoints},
}};

// As a CP2102 with its factory settings describes itself: USB 1.1,
// bus-powered, 100 mA. The serial number is this emulator's own.
constexpr DeviceDescription cp2102{
    .usbVersion = 0x0110,
    .deviceClass = 0x00,
    .controlPacketSize = 64,
    .vendor = 0x10C4,
    .product = 0xEA60,
    .deviceVersion = 0x0100,
    .manufacturer = "Silicon Labs",
    .productName = "CP2102 USB to UART Bridge Controller",
    .serialNumber = "0001",
    .attributes = 0x80,
    .maxPower = 50,
    .interfaces = interfaces,
};

class Cp2102 final : public AdapterModel {
public:
    explicit Cp2102(BusInterface &bus) : lines(bus) {}

    const DeviceDescription &description() const override { return cp2102; }

    std::optional<Bytes> control(const SetupPacket &setup, std::span<const std::uint8_t> data,
                                 nanoseconds at) override
    {
        using namespace RequestType;
        switch (requestKey(setup)) {
        case requestKey(vendorInterfaceOut, enableInterface):
        case requestKey(vendorInterfaceOut, setLineControl):
        case requestKey(vendorInterfaceOut, purge):
        case requestKey(vendorInterfaceOut, embedEvents):
        case requestKey(vendorInterfaceOut, setChars):
        case requestKey(vendorInterfaceOut, setBaudRate):
            // No data flows: the UART's state, format, queues, special
            // characters and speed change nothing on the bench; the lines
            // keep their levels.
            return Bytes{};
        case requestKey(vendorInterfaceOut, setModemHandshake):
            lines.set(setup.value & dtrChanges ? (setup.value & dtrBit) != 0 : lines.dtr(),
                      setup.value & rtsChanges ? (setup.value & rtsBit) != 0 : lines.rts(), at);
            return Bytes{};
        case requestKey(vendorInterfaceIn, getModemStatus):
            return readBlock({modemStatus(at)}, setup.length);
        case requestKey(vendorInterfaceOut, setBreak):
            lines.setBreak(setup.value != 0, at);
            return Bytes{};
        case requestKey(vendorInterfaceOut, setFlow):
            return takeFlow(data, at);
        case requestKey(vendorInterfaceIn, getFlow):
            return readBlock(Bytes(flow.begin(), flow.end()), setup.length);
        case requestKey(vendorInterfaceIn, getCommStatus):
            // 19 bytes: error and hold-reason words, the receive and transmit
            // queues' fill, three flags. All 0: no error, nothing held, nothing
            // queued, so the driver's close does not wait for the transmitter.
            return readBlock({}, setup.length);
        case requestKey(vendorDeviceIn, vendorSpecific):
            if (setup.value == partNumberRegister)
                return readBlock({cp2102PartNumber}, setup.length);
            return std::nullopt;
        }
        return std::nullopt;
    }

private:
    std::uint8_t modemStatus(nanoseconds at)
    {
        return static_cast<std::uint8_t>((lines.dtr() ? dtrBit : 0) | (lines.rts() ? rtsBit : 0)
                                         | (lines.cts(at) ? ctsBit : 0));
    }

    std::optional<Bytes> takeFlow(std::span<const std::uint8_t> data, nanoseconds at)
    {
        if (data.size() != flowSize)
            return std::nullopt;
        std::ranges::copy(data, flow.begin());
        const bool dtr = (flow[controlHandshakeAt] & 0x03) != 0;
        const bool rts = ((flow[flowReplaceAt] >> rtsModeShift) & 0x03) != 0;
        lines.set(dtr, rts, at);
        return Bytes{};
    }

    ModemLines lines;
    std::array<std::uint8_t, flowSize> flow{};
};

}

std::unique_ptr<AdapterModel> makeCp2102(BusInterface &bus)
{
    return std::make_unique<Cp2102>(bus);
}
