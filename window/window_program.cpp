#include "window/window_program.h"

#include "bus_trace/bus_trace.h"
#include "bus_trace/trace_option.h"
#include "window/i2c_window.h"
#include "window/message_box.h"
#include "window/quit_on_signals.h"

#include <QApplication>

#include <algorithm>
#include <iostream>
#include <optional>
#include <sysexits.h>
#include <vector>

namespace {

void printUsage(std::ostream &out, std::string_view name)
{
    out << "usage: " << name << " [--trace FILE] [Qt-option ...]\n"
        << "       " << name << " --help\n";
}

void printHelp(const WindowProgram &program)
{
    printUsage(std::cout, program.name);
    std::cout << '\n'
              << program.summary << "\nOptions:\n"
              << traceOptionHelp << "  --help        show this help\n"
              << "\nThe options every Qt program takes, such as -platform NAME, are taken too.\n"
              << "\nExit status: 0 the window was closed, or SIGINT or SIGTERM ended the\n"
                 "program; 64 a usage error or a FILE that cannot be created; 74 the trace\n"
                 "could not be written at the end.\n";
}

int usageError(std::string_view name, std::string_view complaint)
{
    std::cerr << name << ": " << complaint << '\n';
    printUsage(std::cerr, name);
    return EX_USAGE;
}

int showWindow(RSCOM &lines)
{
    I2C window(lines, showMessageBox);
    QuitOnSignals quitOnSignals(window);
    window.show();
    return QApplication::exec();
}

}

// --help and --trace are taken before Qt starts, so that neither needs a
// display and a FILE is refused before anything else happens; Qt then takes
// its own options, and whatever is left over is a usage error.
int runWindowProgram(int argc, char *argv[], const WindowProgram &program, RSCOM &lines)
{
    std::vector<char *> arguments(argv, argv + argc);
    const TraceOption traceOption = takeTraceOption(arguments);
    if (std::any_of(arguments.begin() + 1, arguments.end(), [](std::string_view text) { return text == "--help"; })) {
        printHelp(program);
        return 0;
    }
    if (traceOption.fileMissing)
        return usageError(program.name, "--trace needs a FILE");
    std::optional<BusTrace> trace;
    if (traceOption.file) {
        trace.emplace(program.name, *traceOption.file);
        if (!trace->create(std::cerr))
            return EX_USAGE;
    }

    int qtArgc = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    QApplication app(qtArgc, arguments.data());
    if (qtArgc > 1)
        return usageError(program.name, "unknown argument " + std::string(arguments[1]));
    return trace ? trace->record(lines, showWindow, std::cerr) : showWindow(lines);
}
