#include "window/window_program.h"

#include "stop_request/stop_request.h"
#include "stop_request/test_pause.h"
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
                           .endings = "SIGINT, SIGTERM or SIGHUP\nclosed it"};

// A request during start-up closes its message boxes, and the window is
// closed as soon as start-up is over; later ones close it from the event loop.
int showWindow(RSCOM &lines, QuitOnSignals &quitOnSignals)
{
    I2C window(lines, showMessageBox);
    if (stopRequested()) {
        window.close();
        return 0;
    }
    quitOnSignals.closeOnStop(window);
    window.show();
    pauseForTest("window");
    return QApplication::exec();
}

}

// Qt takes its own options from what the program's own leave, and whatever
// is left over then is a usage error.
int runWindowProgram(int argc, char *argv[], const WindowProgram &program, RSCOM &lines)
{
    pauseForTest("start");
    std::vector<std::string> arguments(argv, argv + argc);
    std::optional<BusTrace> trace;
    if (const std::optional<int> ended = takeWindowOptions(arguments, program, qt, trace, std::cout, std::cerr))
        return *ended;
    // A request before then opens no port, and leaves no trace of a bus that
    // never moved.
    if (stopRequested())
        return 0;

    std::vector<char *> qtArguments;
    for (std::string &argument : arguments)
        qtArguments.push_back(argument.data());
    int qtArgc = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication app(qtArgc, qtArguments.data());
    if (qtArgc > 1)
        return windowUsageError("unknown argument " + std::string(qtArguments[1]), program, qt, std::cerr);
    QuitOnSignals quitOnSignals;
    std::optional<TestPauseLines> hooked;
    RSCOM &used = testPauseAsked() ? hooked.emplace(lines) : lines;
    const auto work = [&quitOnSignals](RSCOM &bus) { return showWindow(bus, quitOnSignals); };
    return trace ? trace->record(used, work, std::cerr) : work(used);
}
