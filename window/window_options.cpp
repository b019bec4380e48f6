/*
 * Takes the window programs' own options and prints their usage and help. --trace is taken out of
 * the arguments first, then --help is looked for among the rest, and only after that are a missing
 * FILE reported and the trace file created.
 */
#include "window/window_options.h"

#include "bus_trace/trace_option.h"

#include <algorithm>

namespace {

void printUsage(std::ostream &out, std::string_view name, const WindowToolkit &toolkit)
{
    out << "usage: " << name << " [--trace FILE]" << toolkit.usage << '\n'
        << "       " << name << " --help\n";
}

void printHelp(std::ostream &out, const WindowProgram &program, const WindowToolkit &toolkit)
{
    printUsage(out, program.name, toolkit);
    out << '\n'
        << program.summary << "\nOptions:\n"
        << traceOptionHelp << "  --help        show this help\n";
    if (!toolkit.help.empty())
        out << '\n' << toolkit.help;
    // The endings text brings its own line break, so this sentence stays within 80 columns.
    out << "\nExit status: 0 the window was closed, or " << toolkit.endings
        << "; 64 a usage error or a FILE that cannot be created; 74 the trace\n"
           "could not be written at the end.\n";
}

}

std::optional<int> takeWindowOptions(std::vector<std::string> &arguments, const WindowProgram &program,
                                     const WindowToolkit &toolkit, std::optional<BusTrace> &trace,
                                     std::ostream &out, std::ostream &errors)
{
    const TraceOption traceOption = takeTraceOption(arguments);
    // Checked before the trace's own errors, so a --help anywhere still prints help and ends with
    // 0, even beside a --trace lacking its FILE.
    if (std::find(arguments.begin() + 1, arguments.end(), "--help") != arguments.end()) {
        printHelp(out, program, toolkit);
        return 0;
    }
    if (traceOption.fileMissing)
        return windowUsageError("--trace needs a FILE", program, toolkit, errors);
    // Without --trace the trace stays empty and the program goes on.
    if (!traceOption.file)
        return std::nullopt;
    trace.emplace(program.name, *traceOption.file);
    // A FILE that cannot be created ends the program here with 64, before the toolkit or any port
    // starts.
    if (!trace->create(errors))
        return usageErrorStatus;
    return std::nullopt;
}

int windowUsageError(std::string_view complaint, const WindowProgram &program, const WindowToolkit &toolkit,
                     std::ostream &errors)
{
    errors << program.name << ": " << complaint << '\n';
    printUsage(errors, program.name, toolkit);
    return usageErrorStatus;
}
