// A CDC ACM serial device as Linux 6.1's cdc_acm asks it: a communication
// interface with its functional descriptors and an interrupt endpoint for
// notifications, and a data interface with two bulk endpoints. The driver
// sets the line coding at probe and at open, DTR and RTS with
// SET_CONTROL_LINE_STATE, and a break with SEND_BREAK, which the ACM
// descriptor offers. TIOCMGET answers CTS always on: CDC's serial state has
// no CTS, so whatever the interface does, the tool cannot read SDA back. The
// device sends no notification: DCD, DSR and RI never change.

#include "testbench/usb_adapters/adapter_kinds.h"
#include "testbench/usb_adapters/pstn_requests.h"

#include <array>

using std::chrono::nanoseconds;

namespace {

// Header (CDC 1.10), call management (none, data on interface 1), abstract
// control management (line coding, serial state and SEND_BREAK: 0x06),
// union (interface 0 controls interface 1).
constexpr std::array<std::uint8_t, 19> functionalDescriptors{
    5, 0x24, 0x00, 0x10, 0x01, //
    5, 0x24, 0x01, 0x00, 0x01, //
    4, 0x24, 0x02, 0x06,       //
    5, 0x24, 0x06, 0x00, 0x01,
};

// bInterval 16, as common CDC ACM firmware has it, and cdc-acm.c assumes
// for a device that gives none; it only matters to a notification.
constexpr std::array<Endpoint, 1> notificationEndpoints{{
    {.address = 0x81, .transfer = Transfer::Interrupt, .maxPacketSize = 16, .interval = 16},
}};
constexpr std::array<Endpoint, 2> dataEndpoints{{
    {.address = 0x82, .transfer = Transfer::Bulk, .maxPacketSize = 64},
    {.address = 0x02, .transfer = Transfer::Bulk, .maxPacketSize = 64},
}};
constexpr std::array<Interface, 2> interfaces{{
    {.interfaceClass = 0x02, .subClass = 0x02, .protocol = 0x01, .classSpecific = functionalDescriptors,
     .endpoints = notificationEndpoints},
    {.interfaceClass = 0x0A, .subClass = 0x00, .protocol = 0x00, .classSpecific = {}, .endpoints = dataEndpoints},
}};

// pid.codes' test vendor and product IDs: no driver has a quirk for them,
// so cdc_acm binds by class alone.
constexpr DeviceDescription cdcAcm{
    .usbVersion = 0x0200,
    .deviceClass = 0x02,
    .controlPacketSize = 64,
    .vendor = 0x1209,
    .product = 0x0001,
    .deviceVersion = 0x0100,
    .manufacturer = "Tandrel",
    .productName = "CDC ACM serial port",
    .serialNumber = "0001",
    .attributes = 0x80,
    .maxPower = 50,
    .interfaces = interfaces,
};

class CdcAcm final : public AdapterModel {
public:
    explicit CdcAcm(BusInterface &bus) : lines(bus) {}

    const DeviceDescription &description() const override { return cdcAcm; }

    std::optional<Bytes> control(const SetupPacket &setup, std::span<const std::uint8_t> data,
                                 nanoseconds at) override
    {
        using namespace RequestType;
        switch (requestKey(setup)) {
        case requestKey(classInterfaceOut, pstn::setLineCoding):
            // No data flows: the line coding changes nothing on the bench.
            if (data.size() != pstn::lineCodingSize)
                return std::nullopt;
            return Bytes{};
        case requestKey(classInterfaceOut, pstn::setControlLineState):
        case requestKey(classInterfaceOut, pstn::sendBreak):
            return pstn::moveLines(setup, lines, at);
        }
        return std::nullopt;
    }

private:
    ModemLines lines;
};

}

std::unique_ptr<AdapterModel> makeCdcAcm(BusInterface &bus)
{
    return std::make_unique<CdcAcm>(bus);
}
