// An FTDI FT232R as Linux 6.1's ftdi_sio asks it. The driver tells the chip
// type by bcdDevice (0x0600: FT232R), reads and sets the latency timer and
// reads the EEPROM's CBUS word at probe; at open it resets the chip, sets the
// data format, the baud rate and the flow control, then DTR and RTS. A
// TIOCMGET is a GET_MODEM_STATUS request, a break is SET_DATA with bit 14.
// With no data to send, the chip's bulk-in endpoint still gives its two
// status bytes every latency-timer period.

#include "testbench/usb_adapters/adapter_kinds.h"

#include <algorithm>
#include <array>

using std::chrono::nanoseconds;

namespace {

// ftdi_sio.h's requests, all vendor requests to the device.
constexpr std::uint8_t resetChip = 0;
constexpr std::uint8_t modemControl = 1;
constexpr std::uint8_t setFlowControl = 2;
constexpr std::uint8_t setBaudRate = 3;
constexpr std::uint8_t setData = 4;
constexpr std::uint8_t getModemStatus = 5;
constexpr std::uint8_t setLatencyTimer = 9;
constexpr std::uint8_t getLatencyTimer = 10;
constexpr std::uint8_t readEeprom = 0x90;

// MODEM_CTRL's value: bits 8 and 9 say which of DTR (bit 0) and RTS (bit 1)
// it sets; SET_DATA's bit 14 holds TXD in a break.
constexpr std::uint16_t dtrLine = 0x0001;
constexpr std::uint16_t rtsLine = 0x0002;
constexpr std::uint16_t dtrChanges = 0x0100;
constexpr std::uint16_t rtsChanges = 0x0200;
constexpr std::uint16_t breakBit = 0x4000;

// The two status bytes. The first has CTS in bit 4 (DSR, RI and DCD above it
// read off: the interface wires none of them) and 0001 in its low bits, as
// a real FT232R's idle status packet "01 60" shows; ftdi_sio masks those off.
// The second has THRE and TEMT: nothing is ever sent, so the transmitter is
// empty, and ftdi_sio waits for TEMT before a break and at close.
constexpr std::uint8_t modemStatusLowBits = 0x01;
constexpr std::uint8_t ctsBit = 0x10;
constexpr std::uint8_t transmitterEmpty = 0x60;

// The latency timer: with no data to send the chip sends its status bytes
// each time it runs out, every 16 ms from power-up (the FT232R data sheet's
// default, and ftdi_sio's when it cannot read one), 1 to 255 ms as set.
constexpr std::uint8_t defaultLatencyMs = 16;
constexpr std::uint8_t shortestLatencyMs = 1;

// EEPROM word 0x0A: the CBUS pins' functions as a factory-fresh FT232R has
// them (CBUS0 TXLED#, CBUS1 RXLED#, CBUS2 TXDEN, CBUS3 PWREN#, low nibble
// first). None is a GPIO, so ftdi_sio offers no GPIO line. The driver reads
// no other word; those read 0.
constexpr std::uint16_t cbusWordAddress = 0x0A;
const Bytes factoryCbusWord{0x23, 0x10};

constexpr std::uint8_t statusEndpoint = 0x81;

constexpr std::array<Endpoint, 2> endpoints{{
    {.address = statusEndpoint, .transfer = Transfer::Bulk, .maxPacketSize = 64},
    {.address = 0x02, .transfer = Transfer::Bulk, .maxPacketSize = 64},
}};
constexpr std::array<Interface, 1> interfaces{{
    {.interfaceClass = 0xFF, .subClass = 0xFF, .protocol = 0xFF, .classSpecific = {}, .endpoints = endpoints},
}};

// As a factory-fresh chip describes itself: bus-powered with remote wakeup,
// 90 mA. The serial number is this emulator's own.
constexpr DeviceDescription ft232r{
    .usbVersion = 0x0200,
    .deviceClass = 0x00,
    .controlPacketSize = 8,
    .vendor = 0x0403,
    .product = 0x6001,
    .deviceVersion = 0x0600,
    .manufacturer = "FTDI",
    .productName = "FT232R USB UART",
    .serialNumber = "TNDRL001",
    .attributes = 0xA0,
    .maxPower = 45,
    .interfaces = interfaces,
};

class Ft232r final : public AdapterModel {
public:
    explicit Ft232r(BusInterface &bus) : lines(bus) {}

    const DeviceDescription &description() const override { return ft232r; }

    std::optional<Bytes> control(const SetupPacket &setup, std::span<const std::uint8_t>, nanoseconds at) override
    {
        using namespace RequestType;
        switch (requestKey(setup)) {
        case requestKey(vendorDeviceOut, resetChip):
        case requestKey(vendorDeviceOut, setFlowControl):
        case requestKey(vendorDeviceOut, setBaudRate):
            // No data flows: the buffers, the handshake and the speed change
            // nothing on the bench.
            return Bytes{};
        case requestKey(vendorDeviceOut, modemControl):
            lines.set(setup.value & dtrChanges ? (setup.value & dtrLine) != 0 : lines.dtr(),
                      setup.value & rtsChanges ? (setup.value & rtsLine) != 0 : lines.rts(), at);
            return Bytes{};
        case requestKey(vendorDeviceOut, setData):
            lines.setBreak((setup.value & breakBit) != 0, at);
            return Bytes{};
        case requestKey(vendorDeviceIn, getModemStatus):
            return readBlock(statusBytes(at), setup.length);
        case requestKey(vendorDeviceOut, setLatencyTimer):
            latencyMs = std::max(shortestLatencyMs, static_cast<std::uint8_t>(setup.value & 0xFF));
            return Bytes{};
        case requestKey(vendorDeviceIn, getLatencyTimer):
            return readBlock({latencyMs}, setup.length);
        case requestKey(vendorDeviceIn, readEeprom):
            return readBlock(setup.index == cbusWordAddress ? factoryCbusWord : Bytes{}, setup.length);
        }
        return std::nullopt;
    }

    std::optional<nanoseconds> nextPacketAt(std::uint8_t endpoint, nanoseconds earliest) const override
    {
        if (endpoint != statusEndpoint)
            return std::nullopt;
        if (!lastStatusPacket)
            return earliest;
        return std::max(earliest, *lastStatusPacket + std::chrono::milliseconds(latencyMs));
    }

    Bytes sendPacket(std::uint8_t, nanoseconds at) override
    {
        lastStatusPacket = at;
        return statusBytes(at);
    }

private:
    Bytes statusBytes(nanoseconds at)
    {
        return {static_cast<std::uint8_t>(modemStatusLowBits | (lines.cts(at) ? ctsBit : 0)), transmitterEmpty};
    }

    ModemLines lines;
    std::uint8_t latencyMs = defaultLatencyMs;
    std::optional<nanoseconds> lastStatusPacket;
};

}

std::unique_ptr<AdapterModel> makeFt232r(BusInterface &bus)
{
    return std::make_unique<Ft232r>(bus);
}
