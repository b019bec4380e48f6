#include "receiver_cli/ctl_program.h"

#include "bus_trace/trace_option.h"
#include "receiver_cli/ctl_command.h"
#include "receiver_cli/ctl_session.h"
#include "receiver_cli/result_writer.h"
#include "sim/named_faults.h"
#include "stop_request/stop_request.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr std::string_view program = "tandrel-ctl";
// Back to the idle bus and the chip out of reset, as the window leaves it.
constexpr std::int32_t chipRunning = 0;

void printUsage(std::ostream &out, std::string_view portForm)
{
    out << "usage: tandrel-ctl [--json] [--trace FILE] " << portForm << " [COMMAND [ARG]]\n"
        << "       tandrel-ctl [--json] [--trace FILE] --sim [FAULT] [COMMAND [ARG]]\n";
}

void printHelp(std::ostream &out, const CtlPorts &ports)
{
    printUsage(out, ports.form);
    out << "\nThe SI4735 from a terminal or a script: tune, seek, scan the band, read the\n"
           "signal quality and RDS, one line per result. A command for a band the chip\n"
           "is not running powers it up first and says so; a chip already running the\n"
           "band is never reset. Without a COMMAND, commands are read from standard\n"
           "input, one a line, all on the one open port.\n\nCommands:\n"
        << commandSummary
        << '\n'
        << ports.portHelp
        << " With\n"
           "--sim: the simulated bench, at the chip's own pace; no port is opened.\n"
           "Soundly wired, or with one FAULT:\n";
    for (const NamedFault &fault : namedFaults)
        out << "  " << fault.name << std::string(20 - fault.name.size(), ' ') << fault.wiring << '\n';
    out << "\nOptions:\n"
           "  --json        one JSON object a line, its keys named with their units\n"
        << traceOptionHelp
        << "\nExit status: 0 done; 1 the bus or the chip failed; 2 the port cannot be\n"
           "used; 64 a usage error (an unknown command, a frequency outside the band or\n"
           "between its channels, a volume outside 0 to 63, a trace FILE that cannot\n"
           "be created); 74 the trace could not be written at the end; 128 and the\n"
           "signal's number when Ctrl+C (130) or another stop request ended the run,\n"
           "the results so far standing.\n";
}

int usageError(std::ostream &errors, std::string_view reason, std::string_view portForm)
{
    errors << program << ": " << reason << '\n';
    printUsage(errors, portForm);
    return usageErrorStatus;
}

// What a run works on: a port's device, or else the simulated bench with the
// faults of a name.
struct Target {
    std::optional<std::string> device{};
    BenchFaults faults{};
};

// Takes a flag out of the arguments wherever it stands; true if it was there.
bool takeFlag(std::vector<std::string_view> &arguments, std::string_view flag)
{
    return std::erase(arguments, flag) > 0;
}

// Commands from standard input, one a line, until its end or a stop. A line
// refused is said and skipped, and the run then ends with the usage status; a
// failing chip ends it at once.
int runLines(CtlSession &session, const CtlStreams &streams, const std::function<bool()> &stopAsked)
{
    int status = ctlDone;
    std::string line;
    while (!stopAsked()) {
        if (streams.inIsTerminal)
            streams.out << program << "> " << std::flush;
        if (!std::getline(streams.in, line))
            break;
        const auto parsed = parseCommandLine(line);
        if (!parsed)
            continue;
        if (const auto *refusal = std::get_if<CommandRefusal>(&*parsed)) {
            streams.errors << program << ": " << refusal->reason << '\n';
            status = usageErrorStatus;
            continue;
        }
        session.run(std::get<CtlCommand>(*parsed));
    }
    return status;
}

}

int runCtlProgram(std::span<const std::string_view> given, const CtlPorts &ports, const CtlStreams &streams,
                  const std::function<bool()> &stopAsked)
{
    std::vector<std::string_view> arguments(given.begin(), given.end());
    const TraceOption traceOption = takeTraceOption(arguments);
    if (arguments == std::vector<std::string_view>{"--help"} && !traceOption.file && !traceOption.fileMissing) {
        printHelp(streams.out, ports);
        return ctlDone;
    }
    const bool json = takeFlag(arguments, "--json");
    if (traceOption.fileMissing)
        return usageError(streams.errors, "--trace needs a FILE", ports.form);
    if (arguments.empty())
        return usageError(streams.errors, "no port given", ports.form);

    Target target;
    auto commandWords = std::span(arguments).subspan(1);
    if (arguments.front() == "--sim") {
        if (!commandWords.empty()) {
            if (const std::optional<BenchFaults> faults = faultNamed(commandWords.front())) {
                target.faults = *faults;
                commandWords = commandWords.subspan(1);
            }
        }
    } else if (!(target.device = ports.deviceOf(arguments.front()))) {
        return usageError(streams.errors, "\"" + std::string(arguments.front()) + "\" names no port", ports.form);
    }
    std::optional<CtlCommand> command;
    if (!commandWords.empty()) {
        const auto parsed = parseCommand(commandWords);
        if (const auto *refusal = std::get_if<CommandRefusal>(&parsed))
            return usageError(streams.errors, refusal->reason, ports.form);
        command = std::get<CtlCommand>(parsed);
    }

    std::optional<BusTrace> trace;
    if (traceOption.file) {
        trace.emplace(program, *traceOption.file);
        if (!trace->create(streams.errors))
            return usageErrorStatus;
    }
    const bool terminal = streams.outIsTerminal && !json;
    ResultWriter writer(streams.out, json, terminal);
    const auto commands = [&](RSCOM &lines) {
        lines.TIMEINIT();
        CtlSession session(lines, writer, stopAsked);
        int status = ctlDone;
        try {
            if (command)
                session.run(*command);
            else
                status = runLines(session, streams, stopAsked);
        } catch (const ChipFailure &failure) {
            writer.finish();
            streams.errors << program << ": " << failure.what() << '\n';
            status = chipFailed;
        }
        lines.TXD(chipRunning);
        lines.CLOSECOM();
        return status;
    };
    const auto recorded = [&](RSCOM &lines, const TraceClock &clock) {
        return trace ? trace->record(lines, commands, streams.errors, clock) : commands(lines);
    };
    if (target.device)
        return ports.onPort(*target.device, [&](RSCOM &lines) { return recorded(lines, {}); }, streams.errors);

    const std::shared_ptr<SimBench> bench = ports.makeBench();
    bench->setFaults(target.faults);
    bench->OPENCOM("COM1:9600,N,8,1");
    return recorded(*bench, {.now = [&bench] { return bench->elapsed(); },
                             .name = "the simulated bench's clock"});
}

int ctlMain(std::span<const std::string_view> arguments, const CtlPorts &ports, CtlTerminals terminals)
{
    const int status = runCtlProgram(
        arguments, ports,
        {.in = std::cin, .out = std::cout, .errors = std::cerr, .inIsTerminal = terminals.in, .outIsTerminal = terminals.out},
        stopRequested);
    if (!stopRequested() || status == BusTrace::writeFailed)
        return status;
    std::cerr << program << ": interrupted by " << stopReason()
              << ": the results so far stand, the chip runs on and the port is closed\n";
    return stopStatus();
}
