#include "testbench/shim/qemu_trace.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A log line stays short; one that grows past this is no trace line.
constexpr std::size_t longestLine = 256;
// Room for QEMU's lines between two drains: a guest that writes many
// registers without a call on the port (the kernel's UART probe) must not
// fill the FIFO and stall QEMU's writes.
constexpr int fifoBytes = 1 << 20;

// A hexadecimal byte after the given text, taken off the front of the rest.
std::optional<std::uint8_t> hexByteAfter(std::string_view prefix, std::string_view &rest)
{
    if (!rest.starts_with(prefix))
        return std::nullopt;
    rest.remove_prefix(prefix.size());
    std::uint8_t byte = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), byte, 16);
    if (error != std::errc{})
        return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    return byte;
}

}

std::optional<RegisterWrite> registerWriteIn(std::string_view line)
{
    constexpr std::string_view event = "serial_write ";
    const std::size_t at = line.find(event);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(at + event.size());
    const auto offset = hexByteAfter("write addr 0x", rest);
    const auto value = offset ? hexByteAfter(" val 0x", rest) : std::nullopt;
    if (!value || !rest.empty())
        return std::nullopt;
    return RegisterWrite{*offset, *value};
}

QemuTrace::QemuTrace(const std::string &path)
{
    fifo = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) {
        openError = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    fcntl(fifo, F_SETPIPE_SZ, fifoBytes); // a regular file, or a smaller limit, keeps what it has
    line.reserve(longestLine);
}

QemuTrace::~QemuTrace()
{
    if (fifo >= 0)
        close(fifo);
}

void QemuTrace::drain()
{
    std::array<char, 4096> chunk{};
    for (ssize_t got; (got = read(fifo, chunk.data(), chunk.size())) > 0;) {
        for (const char byte : std::string_view(chunk.data(), static_cast<std::size_t>(got))) {
            if (byte == '\n')
                takeLine();
            else if (line.size() < longestLine)
                line += byte;
        }
    }
}

void QemuTrace::takeLine()
{
    if (const auto write = registerWriteIn(line))
        last = write;
    line.clear();
}
