#include "stop_request/stop_request.h"

#include "stop_request/stop_state.h"

#include <atomic>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The signal numbers a POSIX shell would show for the same ending, so that
// both systems' programs give the same exit status for it.
constexpr int interrupt = 2; // SIGINT: Ctrl+C, Ctrl+Break
constexpr int hangUp = 1; // SIGHUP: the console closed, the user logged off

std::atomic<DWORD> firstEvent{0};
std::atomic<HWND> stopWindow{nullptr};

// Windows runs this on a thread of its own. Returning would let Windows end
// the process at once after a console's closing, and Ctrl+C would run the
// next handler, the default one, which ends it too: so it never returns, and
// the process ends when main returns, with its own exit status, after the
// window's shut-down and the trace's write. Windows gives a closing console's
// programs about 5 s, which both take far less than.
BOOL WINAPI noteConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    DWORD none = 0;
    firstEvent.compare_exchange_strong(none, event);
    noteStop(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? interrupt : hangUp);
    if (const HWND window = stopWindow.load())
        PostMessageW(window, stopWindowMessage, 0, 0);
    Sleep(INFINITE);
    return TRUE;
}

}

void installStopRequest(StopProgramKind)
{
    SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
}

void closeWindowOnStop(HWND window)
{
    stopWindow.store(window);
    if (window && stopRequested())
        PostMessageW(window, stopWindowMessage, 0, 0);
}

std::string_view stopReason()
{
    if (!stopRequested())
        return {};
    switch (firstEvent.load()) {
    case CTRL_C_EVENT:
        return "Ctrl+C";
    case CTRL_BREAK_EVENT:
        return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
        return "the console's closing";
    default:
        return "the session's end";
    }
}
