#include "check/check_program.h"

#include "bus_trace/trace_option.h"
#include "port/printable_text.h"
#include "sim/demo_stations.h"
#include "sim/named_faults.h"
#include "sim/sim_bench.h"
#include "stop_request/stop_aware_streams.h"
#include "stop_request/stop_request.h"
#include "stop_request/test_pause.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// 128 and the signal's number, as a shell shows a program a signal ended;
// the Windows console's events give the statuses of the signals they stand for.
#ifdef _WIN32
constexpr std::string_view interruptedStatuses =
    "130\nCtrl+C or Ctrl+Break, 129 the console's closing interrupted the checks: they\n"
    "stop at the next safe point, the chip let out of reset, the port closed, the\n"
    "trace written.\n";
#else
constexpr std::string_view interruptedStatuses =
    "129,\n130, 141 or 143 SIGHUP, SIGINT, SIGPIPE or SIGTERM interrupted the checks:\n"
    "they stop at the next safe point, the chip let out of reset, the port closed,\n"
    "the trace written.\n";
#endif

void printUsage(std::ostream &out, std::string_view portForm)
{
    out << "usage: tandrel-check\n"
        << "       tandrel-check [--trace FILE] " << portForm << '\n'
        << "       tandrel-check [--trace FILE] --sim [FAULT]\n";
}

void printHelp(const CheckPorts &ports)
{
    printUsage(std::cout, ports.form);
    ports.printHelp(std::cout);
    std::cout << "\nWith --sim: the same bus checks on the simulated bench, to see what each\n"
                 "verdict looks like; no port is opened. Soundly wired, or with one FAULT:\n";
    for (const NamedFault &fault : namedFaults)
        std::cout << "  " << fault.name << std::string(20 - fault.name.size(), ' ') << fault.wiring << '\n';
    std::cout << "\nOptions:\n"
              << traceOptionHelp
              << "\nExit status: 0 every check passed; 1 the interface or the chip failed a\n"
                 "check, or a fault of the tool's own ended the checks; 2 the port cannot be\n"
                 "used, or vanished during the checks; 64 a usage error, or a trace FILE\n"
                 "that cannot be created; 74 the trace could not be written at the end, or\n"
                 "the report not at all (a full disk); "
              << interruptedStatuses;
}

double monotonicMilliseconds()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The checks that need the bus, on any open port, whatever stands behind the
// RSCOM; the port is closed after them.
int runBusPart(RSCOM &port, const PortPresence *presence, LinePath path, Report &report, const MillisecondClock &now)
{
    port.TIMEINIT();
    const bool portStood = runBusChecks(port, path, report, now, presence);
    port.CLOSECOM();
    if (!portStood)
        return portUnusable;
    return report.failed() ? busCheckFailed : allPassed;
}

// What ended the checks early, said in one line: the report's own output
// failing (a full disk, a pipe nobody drains and a stop) gives EX_IOERR, as a
// trace that cannot be written does, or the stop's status; what no check
// foresaw (memory running out, a library's exception) ends them as a failure.
int failedEarly(const std::exception_ptr &thrown)
{
    const auto said = [](std::string_view reason, int status) {
        std::cerr << "tandrel-check: " << printableText(reason) << '\n';
        return status;
    };
    try {
        std::rethrow_exception(thrown);
    } catch (const StreamFailure &failure) {
        return stopRequested() ? stopStatus() : said(failure.what(), BusTrace::writeFailed);
    } catch (const std::exception &error) {
        return said(std::string("the checks stopped on a fault of the tool's own: ") + error.what(), busCheckFailed);
    } catch (...) {
        return said("the checks stopped on a fault of the tool's own: an exception of no known kind", busCheckFailed);
    }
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
        trace, bench, [&](RSCOM &bus) { return runBusPart(bus, nullptr, LinePath::Immediate, report, now); },
        benchClock);
}

// What a run checks: a port, or else the simulated bench with the faults of
// a name (none for a sound bench).
struct Target {
    CheckPorts::PortCheck port{};
    BenchFaults faults{};
    std::string_view faultName{};
};

std::optional<Target> targetOf(const std::vector<std::string_view> &arguments, const CheckPorts &ports)
{
    if (!arguments.empty() && arguments.front() == "--sim" && arguments.size() <= 2) {
        const std::string_view name = arguments.size() == 2 ? arguments[1] : "";
        if (const auto faults = name.empty() ? BenchFaults{} : faultNamed(name))
            return Target{.faults = *faults, .faultName = name};
        return std::nullopt;
    }
    if (arguments.size() != 1)
        return std::nullopt;
    if (CheckPorts::PortCheck check = ports.checkOf(arguments.front()))
        return Target{.port = std::move(check)};
    return std::nullopt;
}

}

namespace {

int runChecks(std::span<const std::string_view> given, const CheckPorts &ports)
{
    std::vector<std::string_view> arguments(given.begin(), given.end());
    const TraceOption traceOption = takeTraceOption(arguments);
    const bool traceAsked = traceOption.file || traceOption.fileMissing;
    if (arguments.empty() && !traceAsked) {
        ports.printTable(std::cout);
        return allPassed;
    }
    if (arguments.size() == 1 && arguments.front() == "--help" && !traceAsked) {
        printHelp(ports);
        return allPassed;
    }
    const std::optional<Target> target = targetOf(arguments, ports);
    if (!target || traceOption.fileMissing) {
        printUsage(std::cerr, ports.form);
        return usageErrorStatus;
    }
    std::optional<BusTrace> trace;
    if (traceOption.file) {
        trace.emplace("tandrel-check", *traceOption.file);
        if (!trace->create(std::cerr))
            return usageErrorStatus;
    }
    // A request before the checks opens no port, and leaves no trace of a
    // bus that never moved.
    BusTrace *recording = trace ? &*trace : nullptr;
    int status = 0;
    if (!stopRequested())
        status = target->port ? target->port(recording) : checkSimulatedBench(target->faults, target->faultName, recording);
    if (!stopRequested() || status == BusTrace::writeFailed)
        return status;
    if (!stopByClosedOutput())
        std::cerr << "tandrel-check: interrupted by " << stopReason()
                  << ": the checks stopped, the chip is out of reset and the port closed\n";
    return stopStatus();
}

}

// An exception that comes this far came before or after the lines' work
// (traced() catches those within it): the ports' table, the trace's writing.
// Whatever port was open has been closed as its driver went out of scope.
int runCheckProgram(std::span<const std::string_view> given, const CheckPorts &ports)
{
    pauseForTest("start");
    try {
        return runChecks(given, ports);
    } catch (...) {
        return failedEarly(std::current_exception());
    }
}

void announcePortCheck(std::ostream &out, std::string_view port)
{
    out << "tandrel-check: checking " << printableText(port)
        << ". Opening it and the checks after that move DTR (SDA), RTS (SCL) and TXD (the chip's reset):"
           " the chip will be reset.\n";
}

int checkBus(RSCOM &port, const PortPresence *presence, LinePath path, Report &report)
{
    return runBusPart(port, presence, path, report, monotonicMilliseconds);
}

// The tests' pause hook stands in front of the recorder, which so sees the
// driver itself and follows its port. A check that throws has left the lines
// anywhere, the chip perhaps in reset: they are let go as at a normal end
// before the trace is written.
int traced(BusTrace *trace, RSCOM &lines, const std::function<int(RSCOM &)> &checks, const TraceClock &clock)
{
    const auto inOrder = [&](RSCOM &port) {
        std::optional<TestPauseLines> hooked;
        RSCOM &used = testPauseAsked() ? hooked.emplace(port) : port;
        try {
            return checks(used);
        } catch (...) {
            const std::exception_ptr thrown = std::current_exception();
            used.TXD(0);
            used.CLOSECOM();
            return failedEarly(thrown);
        }
    };
    return trace ? trace->record(lines, inOrder, std::cerr, clock) : inOrder(lines);
}
