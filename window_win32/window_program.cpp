#include "window_win32/window_program.h"

#include "bus_trace/traced_lines.h"
#include "port/wide_text_win32.h"
#include "stop_request/stop_request.h"
#include "stop_request/test_pause.h"
#include "window_win32/tool_window.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

constexpr WindowToolkit windows{.endings = "Ctrl+C, Ctrl+Break or\nthe closing of the console it was started from, or the Windows session's\nend, closed it"};

// Whether text written to a standard stream reaches someone. A program of
// Windows' GUI subsystem has no console of its own: its handles are the ones
// it was given (a redirection, a pipe), else it writes to the console of the
// program that started it (cmd.exe, PowerShell), if there is one.
bool reaches(DWORD standard, std::FILE *stream)
{
    const HANDLE given = GetStdHandle(standard);
    if (given != nullptr && given != INVALID_HANDLE_VALUE)
        return true;
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED;
    return attached && std::freopen("CONOUT$", "w", stream) != nullptr;
}

// Where the program's text goes: the standard streams where they reach
// someone; otherwise, as for a program started from Explorer or a shortcut,
// it is kept and shown in a message box when the program ends.
class ProgramText {
public:
    ProgramText()
        : toOut(reaches(STD_OUTPUT_HANDLE, stdout) ? &std::cout : &kept),
          toErrors(reaches(STD_ERROR_HANDLE, stderr) ? &std::cerr : &kept)
    {
    }
    ~ProgramText()
    {
        if (!kept.str().empty())
            MessageBoxW(nullptr, wideText(kept.str()).c_str(), L"Tandrel", MB_OK);
    }
    ProgramText(const ProgramText &) = delete;
    ProgramText &operator=(const ProgramText &) = delete;

    std::ostream &out() { return *toOut; }
    std::ostream &errors() { return *toErrors; }

private:
    std::ostringstream kept;
    std::ostream *toOut;
    std::ostream *toErrors;
};

}

int runWindowProgram(std::vector<std::string> arguments, const WindowProgram &program, RSCOM &lines)
{
    pauseForTest("start");
    ProgramText text;
    std::optional<BusTrace> trace;
    const std::optional<int> ended = takeWindowOptions(arguments, program, windows, trace, text.out(), text.errors());
    if (ended)
        return *ended;
    if (arguments.size() > 1)
        return windowUsageError("unknown argument " + arguments[1], program, windows, text.errors());
    // A request before then opens no port, and leaves no trace of a bus that
    // never moved.
    if (stopRequested())
        return 0;
    std::optional<TestPauseLines> hooked;
    RSCOM &used = testPauseAsked() ? hooked.emplace(lines) : lines;
    if (!trace)
        return runToolWindow(used, [] { return 0; });
    TracedLines traced(used);
    return runToolWindow(traced, [&] { return trace->write(traced.log(), 0, text.errors()); });
}
