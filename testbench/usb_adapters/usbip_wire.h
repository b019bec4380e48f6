#pragma once

#include "testbench/usb_adapters/usb_descriptors.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

// The USB/IP messages between the kernel's virtual host controller and the
// device (Documentation/usb/usbip_protocol.rst): a 48-byte header of
// big-endian words, then for a submitted OUT transfer its data. Isochronous
// transfers never come: none of the adapters has such an endpoint.
namespace usbip {

inline constexpr std::size_t headerSize = 48;

// USBIP_CMD_SUBMIT: a transfer on an endpoint (0 for control, with its setup
// packet); `data` is what an OUT transfer carries.
struct Submit {
    std::uint32_t seqnum = 0;
    bool in = false;
    std::uint8_t endpoint = 0; // the number, without the direction bit
    std::uint32_t length = 0; // transfer_buffer_length
    SetupPacket setup;
    Bytes data;

    // The endpoint's address, direction bit included; 0 for control.
    std::uint8_t address() const
    {
        return endpoint == 0 ? 0 : static_cast<std::uint8_t>(endpoint | (in ? 0x80 : 0));
    }
};

// USBIP_CMD_UNLINK: take back the transfer submitted as `victim`.
struct Unlink {
    std::uint32_t seqnum = 0;
    std::uint32_t victim = 0;
};

using Request = std::variant<Submit, Unlink>;

// Cuts the byte stream from the kernel into requests, whatever pieces it
// arrives in. A stream that is not USB/IP throws std::runtime_error.
class RequestReader {
public:
    void feed(std::span<const std::uint8_t> bytes);
    // The next whole request, once all of it has arrived.
    std::optional<Request> next();

private:
    Bytes pending;
};

// USBIP_RET_SUBMIT: the transfer's status (0, or a negative errno such as
// -EPIPE for a stall) and, for an IN transfer, the data it read.
Bytes submitReply(std::uint32_t seqnum, std::int32_t status, std::uint32_t actualLength,
                  std::span<const std::uint8_t> inData);
// USBIP_RET_UNLINK: -ECONNRESET when the transfer was taken back, 0 when it
// had completed already.
Bytes unlinkReply(std::uint32_t seqnum, std::int32_t status);

}
