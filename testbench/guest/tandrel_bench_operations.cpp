// tandrel-bench-operations: runs a list of the tool's operations on a serial
// device through the tool's own line driver, or on the simulated bench, for
// the driver checks of scripts/vm-check. Not installed.
//
// On a device it prints one line per operation (and what the seeks and the
// revision query showed). With --sim it prints the same lines, then every
// transaction the virtual chip decoded, one a line in the chip-side logs'
// form (transaction_text.h), to be compared with what the chip behind the
// real driver decoded.

#include "port/port_selection.h"
#include "port/serial_port_lines.h"
#include "sim/demo_stations.h"
#include "sim/i2c_transaction.h"
#include "sim/sim_bench.h"
#include "testbench/guest/bench_operations.h"
#include "testbench/transaction_text/transaction_text.h"

#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <sysexits.h>
#include <vector>

namespace {

constexpr int allDone = 0;
constexpr int messageShown = 1; // a port button reported "COM2 Error"
constexpr int portUnusable = 2;

void printUsage()
{
    std::cerr << "usage: tandrel-bench-operations [--no-fresh-cts] DEVICE OPERATION...\n"
                 "       tandrel-bench-operations --sim OPERATION...\n"
                 "operations: "
              << operationNames() << '\n';
}

// Opens the port with a click on its button, as the tool's start-up does, runs
// the operations and closes it as the window does.
int runOn(RSCOM &port, std::span<const BenchOperation> operations)
{
    bool shown = false;
    PortSelection selection(port, [&shown](std::string_view text) {
        std::cout << "message: " << text << '\n';
        shown = true;
    });
    selection.Open_Port(benchComPort);
    if (shown)
        return portUnusable;
    port.TIMEINIT();
    runOperations(operations, port, selection, std::cout);
    selection.shutDown();
    return shown ? messageShown : allDone;
}

// The device stands as COM2 in the tool's map. Without the fresh-CTS wait a
// CTS read on an adapter that answers from its last report may give an old
// level: only the checks that show that effect switch it off.
int runOnDevice(const std::string &device, bool waitForFreshCts, std::span<const BenchOperation> operations)
{
    SerialPortConfig config;
    config.devices[benchComPort - 1] = device;
    config.waitForFreshCts = waitForFreshCts;
    SerialPortLines lines(config);
    const int status = runOn(lines, operations);
    if (status == portUnusable)
        std::cerr << "tandrel-bench-operations: " << device << " will not open; tandrel-check " << device
                  << " tells why\n";
    return status;
}

// The chip carries the simulator's stations, as the chips behind the shim and
// the USB adapters do, so that seeks stop at the same places.
int runOnSimulatedBench(std::span<const BenchOperation> operations)
{
    SimBench bench;
    tuneInDemoStations(bench.chip());
    const int status = runOn(bench, operations);
    for (const I2cTransaction &transaction : bench.transactions())
        std::cout << transactionText(transaction) << '\n';
    return status;
}

}

int main(int argc, char *argv[])
{
    std::vector<std::string_view> words(argv + 1, argv + argc);
    bool simulated = false;
    bool waitForFreshCts = true;
    while (!words.empty() && words.front().starts_with("--")) {
        if (words.front() == "--sim")
            simulated = true;
        else if (words.front() == "--no-fresh-cts")
            waitForFreshCts = false;
        else
            break;
        words.erase(words.begin());
    }
    std::string device;
    if (!simulated && !words.empty()) {
        device = words.front();
        words.erase(words.begin());
    }
    std::string wrong;
    const auto operations = parseOperations(words, wrong);
    if ((device.empty() && !simulated) || !operations || operations->empty()) {
        if (!wrong.empty())
            std::cerr << "tandrel-bench-operations: no such operation, or its number or path is missing: " << wrong << '\n';
        printUsage();
        return EX_USAGE;
    }
    return simulated ? runOnSimulatedBench(*operations) : runOnDevice(device, waitForFreshCts, *operations);
}
