/*
 * Parses the kernel's USB/IP byte stream into Submit and Unlink requests and builds the RET_SUBMIT
 * and RET_UNLINK replies. RequestReader keeps every byte not yet consumed in `pending`. next looks
 * at its front and removes a request's bytes only once the whole request, header plus any OUT
 * data, is buffered, so a partial request is parsed again on the next call. Header words are read
 * and written big-endian at fixed offsets, while the setup packet inside the header is
 * little-endian.
 */
#include "testbench/usb_adapters/usbip_wire.h"

#include <stdexcept>
#include <string>

namespace usbip {
namespace {

enum Command : std::uint32_t { cmdSubmit = 1, cmdUnlink = 2, retSubmit = 3, retUnlink = 4 };

// Where the header's words lie: the basic part, then the command's own.
constexpr std::size_t commandAt = 0;
// Byte offsets into the 48-byte header.
constexpr std::size_t seqnumAt = 4;
constexpr std::size_t directionAt = 12;
constexpr std::size_t endpointAt = 16;
constexpr std::size_t statusOrVictimAt = 20; // RET status, or UNLINK's seqnum to take back
constexpr std::size_t lengthAt = 24; // transfer_buffer_length, or RET's actual_length
constexpr std::size_t packetsAt = 32; // number_of_packets
constexpr std::size_t setupAt = 40;

// A non-isochronous transfer carries no packet count: 0 as the kernel's
// vhci fills it in, or all ones as the protocol's text has it.
constexpr std::uint32_t noPackets = 0xFFFFFFFF;

// None of the drivers moves more in one transfer; a larger length is no
// USB/IP this device can serve, and is not waited for.
constexpr std::uint32_t largestTransfer = 65536;

std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Big-endian: the bytes 0x00 0x00 0x00 0x01 give 1.
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16
        | static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

void putWord(Bytes &bytes, std::size_t at, std::uint32_t word)
{
    for (std::size_t shift = 0; shift < 4; ++shift)
        bytes[at + shift] = static_cast<std::uint8_t>(word >> (24 - 8 * shift));
}

// The setup packet keeps USB's own little-endian order.
SetupPacket setupAtHeader(std::span<const std::uint8_t> header)
{
    // Low byte first, so the bytes 0x09 0x04 give 0x0409.
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint16_t>(header[setupAt + at] | header[setupAt + at + 1] << 8);
    };
    return {header[setupAt], header[setupAt + 1], word(2), word(4), word(6)};
}

Bytes replyHeader(Command command, std::uint32_t seqnum, std::int32_t status)
{
    // Starts zeroed, so every field not written below goes out as 0.
    Bytes header(headerSize, 0);
    putWord(header, commandAt, command);
    putWord(header, seqnumAt, seqnum);
    // A negative status is sent as its two's-complement word, so -1 goes out as 0xFFFFFFFF.
    putWord(header, statusOrVictimAt, static_cast<std::uint32_t>(status));
    return header;
}

}

void RequestReader::feed(std::span<const std::uint8_t> bytes)
{
    pending.insert(pending.end(), bytes.begin(), bytes.end());
}

std::optional<Request> RequestReader::next()
{
    // With less than a header buffered, nothing is taken, not even the command.
    if (pending.size() < headerSize)
        return std::nullopt;
    const std::span<const std::uint8_t> header(pending.data(), headerSize);
    const std::uint32_t command = wordAt(header, commandAt);
    const std::uint32_t seqnum = wordAt(header, seqnumAt);
    if (command == cmdUnlink) {
        const Unlink unlink{seqnum, wordAt(header, statusOrVictimAt)};
        // An unlink carries no data, so only its header is consumed.
        pending.erase(pending.begin(), pending.begin() + headerSize);
        return unlink;
    }
    if (command != cmdSubmit)
        throw std::runtime_error("USB/IP: a message with command " + std::to_string(command)
                                 + ", neither a submit nor an unlink");

    // A direction word of 1 means IN; the endpoint number is cut to its low byte.
    Submit submit{seqnum, wordAt(header, directionAt) == 1, static_cast<std::uint8_t>(wordAt(header, endpointAt)),
                  wordAt(header, lengthAt), setupAtHeader(header), {}};
    const std::uint32_t packets = wordAt(header, packetsAt);
    if (packets != 0 && packets != noPackets)
        throw std::runtime_error("USB/IP: an isochronous transfer (seqnum " + std::to_string(seqnum)
                                 + "), on a device that has no isochronous endpoint");
    // Checked before the wait for data, so an oversized length fails now instead of leaving the
    // reader waiting for bytes that never come.
    if (submit.length > largestTransfer)
        throw std::runtime_error("USB/IP: a transfer of " + std::to_string(submit.length) + " bytes (seqnum "
                                 + std::to_string(seqnum) + "), more than any serial adapter's driver moves");
    // Only an OUT submit is followed by its buffer; an IN one is the header alone.
    const std::size_t dataLength = submit.in ? 0 : submit.length;
    // Returning here leaves pending untouched; the header is read again once more bytes have been
    // fed.
    if (pending.size() < headerSize + dataLength)
        return std::nullopt;
    const auto data = pending.begin() + headerSize;
    submit.data.assign(data, data + static_cast<std::ptrdiff_t>(dataLength));
    // Header and data are dropped together, so the next request starts at the front.
    pending.erase(pending.begin(), data + static_cast<std::ptrdiff_t>(dataLength));
    return submit;
}

Bytes submitReply(std::uint32_t seqnum, std::int32_t status, std::uint32_t actualLength,
                  std::span<const std::uint8_t> inData)
{
    Bytes reply = replyHeader(retSubmit, seqnum, status);
    putWord(reply, lengthAt, actualLength);
    // inData follows the header; an OUT reply passes none and only reports actualLength.
    reply.insert(reply.end(), inData.begin(), inData.end());
    return reply;
}

Bytes unlinkReply(std::uint32_t seqnum, std::int32_t status)
{
    return replyHeader(retUnlink, seqnum, status);
}

}
