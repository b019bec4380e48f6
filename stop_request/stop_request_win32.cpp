#include "stop_request/stop_request.h"

#include "stop_request/stop_state.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <io.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The signal numbers a POSIX shell would show for the same ending, so that
// both systems' programs give the same exit status for it.
constexpr int interrupt = 2; // SIGINT: Ctrl+C, Ctrl+Break
constexpr int hangUp = 1; // SIGHUP: the console closed, the user logged off

std::atomic<DWORD> firstEvent{0};
HANDLE programEnded = nullptr; // set once main has returned
std::atomic<HWND> stopWindow{nullptr};
HANDLE mainThread = nullptr; // the thread that installed the handler, main's
std::atomic<bool> mainReads{false}; // main waits in a read of standard input

// How often the handler cancels main's read of standard input until main has
// returned: a read begun just after a cancel is cancelled by the next.
constexpr DWORD cancelPeriodMs = 50;

// Windows runs this on a thread of its own. Returning would let Windows end
// the process at once after a console's closing: so it returns only once
// main has, after the window's shut-down and the trace's write, and the
// process ends with main's exit status. Windows gives a closing console's
// programs about 5 s, which both take far less than. A main waiting in a
// read of standard input (a console nobody types at, a pipe whose writer
// stays open) would never return: the handler cancels that read, and only
// that read, so the line driver's own calls and the trace's writes are never
// cut short.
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
    do {
        if (mainReads.load())
            CancelSynchronousIo(mainThread);
    } while (WaitForSingleObject(programEnded, cancelPeriodMs) == WAIT_TIMEOUT);
    return TRUE;
}

}

void installStopRequest(StopProgramKind)
{
    if (!programEnded) {
        programEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        std::atexit([] { SetEvent(programEnded); });
    }
    SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
}

// A console read returns as soon as a line is typed, a pipe read as soon as
// bytes arrive; the handler's cancel ends either, and the stop is asked after
// the read, so one that came just before it is not missed.
long readUnlessStopped(int descriptor, char *bytes, std::size_t size)
{
    mainReads.store(true);
    const int count = stopRequested() ? 0 : _read(descriptor, bytes, static_cast<unsigned>(size));
    mainReads.store(false);
    if (!stopRequested())
        return count;
    errno = ECANCELED;
    return -1;
}

// Written as the C runtime writes, its line ends Windows' own; a console
// or pipe write is not waited for with the stop.
long writeUnlessStopped(int descriptor, const char *bytes, std::size_t size)
{
    return _write(descriptor, bytes, static_cast<unsigned>(size));
}

bool stopByClosedOutput()
{
    return false;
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
