#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A guest's write to one register of QEMU's emulated 16550, by its offset from
// the UART's base (3 is the line-control register).
struct RegisterWrite {
    std::uint8_t offset = 0;
    std::uint8_t value = 0;
};

// The write in one line of QEMU's log of its serial_write trace event,
// "serial_write write addr 0x03 val 0x43", which QEMU's -msg timestamp=on
// prefixes with "PID@SECONDS:"; none for any other line.
std::optional<RegisterWrite> registerWriteIn(std::string_view line);

// QEMU's trace log, read from the FIFO its -D option writes to, without ever
// waiting: QEMU writes and flushes each line before the register write takes
// effect, so whatever it did before a call on the port is there to be read.
class QemuTrace {
public:
    // Opened at once, before QEMU opens the FIFO for writing: QEMU's open would
    // wait for a reader, and QEMU is the process the reader lives in.
    explicit QemuTrace(const std::string &fifo);
    ~QemuTrace();
    QemuTrace(const QemuTrace &) = delete;
    QemuTrace &operator=(const QemuTrace &) = delete;

    // Why the FIFO could not be opened; empty once it is.
    const std::string &error() const { return openError; }
    // Takes in all QEMU has written so far, so that the FIFO never fills and
    // stalls QEMU.
    void drain();
    // The last register write QEMU logged, on any of its UARTs.
    std::optional<RegisterWrite> lastWrite() const { return last; }

private:
    void takeLine();

    int fifo = -1;
    std::string openError;
    std::string line; // the line being read, until its newline arrives
    std::optional<RegisterWrite> last;
};
