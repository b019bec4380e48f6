#pragma once

#include "sim/bus_interface.h"
#include "testbench/shim/bench_config.h"

#include <chrono>
#include <string>
#include <sys/types.h>

// One port of the bench, seen from the system calls a program makes on it:
// the modem-control bits (TIOCM_*) and the break it sets reach a virtual
// SI4735 through the bench's one interface, and CTS reads back what SDA does.
// DSR, CD and RI are not wired and read off. Times are since the shim started.
class BenchPort {
public:
    // A port whose chip logs each transaction it decodes, or keeps none.
    BenchPort(const BenchPortConfig &config, dev_t device, bool logging);

    const std::string &path() const { return devicePath; }
    dev_t device() const { return deviceNumber; }

    // DTR and RTS as last set, and CTS at that time.
    int modemLines(std::chrono::nanoseconds at);
    // DTR and RTS take the bits' levels; the inputs' bits are ignored.
    void setModemLines(int lines, std::chrono::nanoseconds at);
    // A held break drives TXD on, which holds the chip in reset.
    void setBreak(bool on, std::chrono::nanoseconds at);
    bool breakOn() const { return breakHeld; }

    // Appends each transaction the chip has ended since the last call to the
    // log as one line, "PATH TEXT", written at once so that a killed program
    // leaves every line whole.
    void logTransactions(int log);

private:
    std::string devicePath;
    dev_t deviceNumber;
    BusInterface bus;
    int outputs = 0; // TIOCM_DTR and TIOCM_RTS
    bool breakHeld = false;
};
