#include "window/window_program.h"

#include "window/i2c_window.h"
#include "window/message_box.h"
#include "window/quit_on_signals.h"

#include <QApplication>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr WindowToolkit qt{.usage = " [Qt-option ...]",
                           .help = "The options every Qt program takes, such as -platform NAME, are taken too.\n",
                           .endings = "SIGINT or SIGTERM ended the\nprogram"};

int showWindow(RSCOM &lines)
{
    I2C window(lines, showMessageBox);
    QuitOnSignals quitOnSignals(window);
    window.show();
    return QApplication::exec();
}

}

// Qt takes its own options from what the program's own leave, and whatever
// is left over then is a usage error.
int runWindowProgram(int argc, char *argv[], const WindowProgram &program, RSCOM &lines)
{
    std::vector<std::string> arguments(argv, argv + argc);
    std::optional<BusTrace> trace;
    if (const std::optional<int> ended = takeWindowOptions(arguments, program, qt, trace, std::cout, std::cerr))
        return *ended;

    std::vector<char *> qtArguments;
    for (std::string &argument : arguments)
        qtArguments.push_back(argument.data());
    int qtArgc = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication app(qtArgc, qtArguments.data());
    if (qtArgc > 1)
        return windowUsageError("unknown argument " + std::string(qtArguments[1]), program, qt, std::cerr);
    return trace ? trace->record(lines, showWindow, std::cerr) : showWindow(lines);
}
