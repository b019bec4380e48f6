#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The ports a settings text can name, COM1 to COM4, and the devices behind them.
inline constexpr std::size_t comPortCount = 4;
using ComDevices = std::array<std::string, comPortCount>;

// COM1 and COM2 are the machine's built-in ports, COM3 and COM4 the first two
// USB serial adapters.
inline const ComDevices builtInComDevices{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyUSB1"};

// The index (0 for COM1 ... 3 for COM4) of the port that a settings text names.
// Only "COMn:9600,N,8,1" with n from 1 to 4, exactly so, is accepted: the lines
// are only ever held at static levels, so no other framing or rate could be
// honoured any better, and refusing it tells the caller so.
std::optional<std::size_t> comPortIndex(std::string_view settings);

// The device a command line names: COM1 to COM4 through the built-in map, or
// a device path such as /dev/serial/by-id/...; none for anything else.
std::optional<std::string> comDevicePath(std::string_view port);
