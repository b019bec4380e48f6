#include "testbench/shim/bench_port.h"

#include "sim/demo_stations.h"
#include "testbench/transaction_text/transaction_text.h"

#include <sys/ioctl.h>
#include <unistd.h>

// The wires are not traced: the shim may run for hours. The chip lists its
// transactions only for the log, which takes them as they end.
BenchPort::BenchPort(const BenchPortConfig &config, dev_t device, bool logging)
    : devicePath(config.path), deviceNumber(device)
{
    bus.setRecording(false);
    bus.chip().setListing(logging);
    tuneInDemoStations(bus.chip());
    bus.setFaults(config.faults, {});
}

int BenchPort::modemLines(std::chrono::nanoseconds at)
{
    return outputs | (bus.cts(at) ? TIOCM_CTS : 0);
}

// One call may change both lines, as one write of a UART's modem-control
// register does; the chip sees one change at a time. SDA moves while SCL is
// held low, so that lines changed together never read as a start or a stop.
void BenchPort::setModemLines(int lines, std::chrono::nanoseconds at)
{
    outputs = lines & (TIOCM_DTR | TIOCM_RTS);
    const bool sclHeldLow = (outputs & TIOCM_RTS) != 0;
    if (sclHeldLow)
        bus.drive(BusInterface::Output::RTS, true, at);
    bus.drive(BusInterface::Output::DTR, (outputs & TIOCM_DTR) != 0, at);
    if (!sclHeldLow)
        bus.drive(BusInterface::Output::RTS, false, at);
}

void BenchPort::setBreak(bool on, std::chrono::nanoseconds at)
{
    breakHeld = on;
    bus.drive(BusInterface::Output::TXD, on, at);
}

void BenchPort::logTransactions(int log)
{
    for (const I2cTransaction &transaction : bus.chip().transactions()) {
        const std::string line = devicePath + " " + transactionText(transaction) + "\n";
        (void)!write(log, line.data(), line.size());
    }
    bus.chip().clearTransactions();
}
