// tandrel-console-event.exe PROGRAM [ARGUMENT...]: runs a console program
// (tandrel-check.exe) on a console of its own and, once it says
// "test pause: MOMENT" on stderr (see TANDREL_TEST_PAUSE), joins that console
// and gives it Ctrl+C, as a user at it does. Exits with PROGRAM's exit
// status; 70 if it could not be run.

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

constexpr int notRun = 70;

// This process joins the console, so the Ctrl+C reaches it too.
BOOL WINAPI survive(DWORD)
{
    return TRUE;
}

std::wstring quoted(std::wstring_view argument)
{
    std::wstring text = L"\"";
    for (wchar_t letter : argument)
        text += letter == L'"' ? std::wstring(L"\\\"") : std::wstring(1, letter);
    return text + L"\"";
}

// Echoes what the program has written to stderr so far, without waiting for
// more, and gives whether it said it paused.
bool pausedSaying(HANDLE errors, std::string &said)
{
    char bytes[256];
    DWORD waiting = 0;
    DWORD read = 0;
    if (PeekNamedPipe(errors, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0
        && ReadFile(errors, bytes, std::min<DWORD>(waiting, sizeof bytes), &read, nullptr)) {
        std::fwrite(bytes, 1, read, stderr);
        std::fflush(stderr);
        said.append(bytes, read);
    }
    return said.find("test pause: ") != std::string::npos;
}

}

int wmain(int argc, wchar_t *argv[])
{
    if (argc < 2)
        return notRun;
    SetConsoleCtrlHandler(survive, TRUE);
    std::wstring commandLine;
    for (int n = 1; n < argc; ++n)
        commandLine += (n > 1 ? L" " : L"") + quoted(argv[n]);

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE errorsRead = nullptr;
    HANDLE errorsWrite = nullptr;
    if (!CreatePipe(&errorsRead, &errorsWrite, &inherited, 0))
        return notRun;
    SetHandleInformation(errorsRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = errorsWrite;
    // Started with its output in files, as the tests start it, this has no
    // console: the program gets one of its own, which this then joins.
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                        &start, &process))
        return notRun;
    CloseHandle(errorsWrite);

    std::string said;
    while (!pausedSaying(errorsRead, said) && WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
    }
    FreeConsole();
    AttachConsole(process.dwProcessId);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT)
        pausedSaying(errorsRead, said);
    pausedSaying(errorsRead, said);
    DWORD status = notRun;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
