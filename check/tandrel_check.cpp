// tandrel-check: a self-test of the port, the interface and the chip, one line
// per check with its verdict and, below a failure, what to look at on the
// bench. Without a port it lists COM1 to COM4 from stat and sysfs alone; with
// one it checks the port and the adapter, then the bus through them, and with
// --trace FILE records the bus as it drove and read it.

#include "bus_trace/bus_trace.h"
#include "bus_trace/trace_option.h"
#include "check/bus_checks.h"
#include "check/port_checks.h"
#include "check/report.h"
#include "port/port_settings.h"
#include "port/serial_port_lines.h"
#include "sim/demo_stations.h"
#include "sim/named_faults.h"
#include "sim/sim_bench.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <sysexits.h>
#include <vector>

namespace {

// Exit statuses besides EX_USAGE (64) for a usage error.
constexpr int allPassed = 0;
constexpr int busCheckFailed = 1; // the port works, the interface or the chip does not
constexpr int portUnusable = 2;

constexpr std::string_view usage = "usage: tandrel-check\n"
                                   "       tandrel-check [--trace FILE] COM1|COM2|COM3|COM4|DEVICE-PATH\n"
                                   "       tandrel-check [--trace FILE] --sim [FAULT]\n";

void printHelp()
{
    std::cout << usage
              << "\nChecks the serial port, the interface and the SI4735 behind them, one line\n"
                 "per check. Without a port: a table of COM1 to COM4, built without opening\n"
                 "any device. With a port: the port, the adapter, the interface loop, the chip,\n"
                 "its identity and the bus speed; the bus lines move and the chip is reset.\n"
                 "\nThe port is COM1 to COM4 as the tool maps them, or a device path such as\n"
                 "/dev/serial/by-id/...:\n";
    for (std::size_t index = 0; index < builtInComDevices.size(); ++index)
        std::cout << "  COM" << index + 1 << "  " << builtInComDevices[index] << '\n';
    std::cout << "\nWith --sim: the same bus checks on the simulated bench, to see what each\n"
                 "verdict looks like; no port is opened. Soundly wired, or with one FAULT:\n";
    for (const NamedFault &fault : namedFaults)
        std::cout << "  " << fault.name << std::string(20 - fault.name.size(), ' ') << fault.wiring << '\n';
    std::cout << "\nOptions:\n"
              << traceOptionHelp
              << "\nExit status: 0 every check passed; 1 the interface or the chip failed a\n"
                 "check; 2 the port cannot be used; 64 a usage error, or a trace FILE that\n"
                 "cannot be created; 74 the trace could not be written at the end.\n";
}

// COM1 to COM4 through the tool's own settings parser and map, or a path.
std::optional<std::string> devicePath(std::string_view port)
{
    if (const auto index = comPortIndex(std::string(port) + ":9600,N,8,1"))
        return builtInComDevices[*index];
    if (!port.starts_with('-') && port.find('/') != std::string_view::npos)
        return std::string(port);
    return std::nullopt;
}

double monotonicMilliseconds()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The checks that need the bus, on any open port, whatever stands behind the
// RSCOM; the port is closed after them.
int runBusPart(RSCOM &port, LinePath path, Report &report, const MillisecondClock &now)
{
    port.TIMEINIT();
    runBusChecks(port, path, report, now);
    port.CLOSECOM();
    return report.failed() ? busCheckFailed : allPassed;
}

// The checks on the lines, recorded when the run is traced.
int traced(BusTrace *trace, RSCOM &lines, const std::function<int(RSCOM &)> &checks, const TraceClock &clock = {})
{
    return trace ? trace->record(lines, checks, std::cerr, clock) : checks(lines);
}

// Says what is about to happen before anything touches the port, then checks
// the port and the adapter, and the bus through them.
int checkDevice(const std::string &path, BusTrace *trace)
{
    std::cout << "tandrel-check: checking " << path
              << ". Opening it and the checks after that move DTR (SDA), RTS (SCL) and TXD (the chip's reset):"
                 " the chip will be reset.\n";
    const MachineView machine;
    Report report(std::cout);
    SerialPortLines lines(machine.port);
    return traced(trace, lines, [&](RSCOM &bus) {
        if (!checkPort(path, lines, machine, report))
            return portUnusable;
        const std::optional<LinePath> linePath = checkAdapter(path, machine, report);
        if (!linePath)
            return portUnusable;
        return runBusPart(bus, *linePath, report, monotonicMilliseconds);
    });
}

// The bus checks on the simulated bench, on its virtual clock: what a sound
// bench and each fault look like, without hardware and without a port.
int checkSimulatedBench(const BenchFaults &faults, std::string_view faultName, BusTrace *trace)
{
    std::cout << "tandrel-check: checking the simulated bench"
              << (faultName.empty() ? std::string(", soundly wired") : " with the fault " + std::string(faultName))
              << ". No port is opened.\n";
    SimBench bench;
    bench.setRecording(false);
    tuneInDemoStations(bench.chip());
    bench.setFaults(faults);
    bench.OPENCOM("COM1:9600,N,8,1");
    Report report(std::cout);
    const MillisecondClock now = [&bench] { return bench.elapsedMs(); };
    const TraceClock benchClock{.now = [&bench] { return bench.elapsed(); },
                                .name = "the simulated bench's virtual clock"};
    return traced(
        trace, bench, [&](RSCOM &bus) { return runBusPart(bus, LinePath::Immediate, report, now); }, benchClock);
}

// What a run checks: a device by its path, or else the simulated bench with
// the faults of a name (none for a sound bench).
struct Target {
    std::optional<std::string> device{};
    BenchFaults faults{};
    std::string_view faultName{};
};

std::optional<Target> targetOf(const std::vector<std::string_view> &arguments)
{
    if (!arguments.empty() && arguments.front() == "--sim" && arguments.size() <= 2) {
        const std::string_view name = arguments.size() == 2 ? arguments[1] : "";
        if (const auto faults = name.empty() ? BenchFaults{} : faultNamed(name))
            return Target{.faults = *faults, .faultName = name};
        return std::nullopt;
    }
    if (const auto path = arguments.size() == 1 ? devicePath(arguments.front()) : std::nullopt)
        return Target{.device = *path};
    return std::nullopt;
}

}

// The trace FILE is created before anything else happens, so a FILE that
// cannot be written is refused before any port is opened.
int main(int argc, char *argv[])
{
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const TraceOption traceOption = takeTraceOption(arguments);
    const bool traceAsked = traceOption.file || traceOption.fileMissing;
    if (arguments.empty() && !traceAsked) {
        printComTable(std::cout, MachineView{});
        return allPassed;
    }
    if (arguments.size() == 1 && arguments.front() == "--help" && !traceAsked) {
        printHelp();
        return allPassed;
    }
    const std::optional<Target> target = targetOf(arguments);
    if (!target || traceOption.fileMissing) {
        std::cerr << usage;
        return EX_USAGE;
    }
    std::optional<BusTrace> trace;
    if (traceOption.file) {
        trace.emplace("tandrel-check", *traceOption.file);
        if (!trace->create(std::cerr))
            return EX_USAGE;
    }
    BusTrace *recording = trace ? &*trace : nullptr;
    return target->device ? checkDevice(*target->device, recording)
                          : checkSimulatedBench(target->faults, target->faultName, recording);
}
