#pragma once

#include "testbench/usb_adapters/adapter_model.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

// The CDC PSTN class requests to a communication interface (CDC PSTN 1.2,
// section 6.3), which CDC ACM devices take and the PL2303 takes alike.
namespace pstn {

inline constexpr std::uint8_t setLineCoding = 0x20;
inline constexpr std::uint8_t getLineCoding = 0x21;
inline constexpr std::uint8_t setControlLineState = 0x22;
inline constexpr std::uint8_t sendBreak = 0x23;

// Baud rate (four bytes, little-endian), stop bits, parity, data bits.
inline constexpr std::size_t lineCodingSize = 7;

// SET_CONTROL_LINE_STATE: DTR is bit 0 of the value, RTS bit 1.
// SEND_BREAK: the value is the break's length in ms, 0xFFFF until the next
// request, 0 to end it; the drivers send only those two, and any other
// length is held as well. None for any other request.
std::optional<Bytes> moveLines(const SetupPacket &setup, ModemLines &lines, std::chrono::nanoseconds at);

}
