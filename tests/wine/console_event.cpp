// tandrel-console-event.exe [--input-held LINE] PROGRAM [ARGUMENT...]: runs a
// console program (tandrel-check.exe) on a console of its own and, once it
// says "test pause: MOMENT" on stderr (see TANDREL_TEST_PAUSE), joins that
// console and gives it Ctrl+C, as a user at it does. With --input-held, the
// program's standard input is a pipe this holds open after writing LINE into
// it, as a busy script's, and the Ctrl+C comes once the program, having said
// "test lines: TXD 0" (LINE's power-up ended), has said nothing for 2 s:
// it waits for its next command. Exits with PROGRAM's exit status; 70 if it
// could not be run, 124 if it still ran 10 s after the Ctrl+C (then ended).

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

constexpr int notRun = 70;
constexpr int stillRunning = 124;
constexpr DWORD quietMs = 2000;
constexpr DWORD endBoundMs = 10000;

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
// more, and adds it to what it said; gives whether it said something new.
bool heard(HANDLE errors, std::string &said)
{
    char bytes[256];
    DWORD waiting = 0;
    DWORD read = 0;
    if (!PeekNamedPipe(errors, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0
        || !ReadFile(errors, bytes, std::min<DWORD>(waiting, sizeof bytes), &read, nullptr))
        return false;
    std::fwrite(bytes, 1, read, stderr);
    std::fflush(stderr);
    said.append(bytes, read);
    return read > 0;
}

// Whether the program is where the Ctrl+C is due: paused by the hook, or
// quiet for 2 s after its commands' power-up.
bool due(HANDLE errors, std::string &said, bool inputHeld, DWORD &quietSince)
{
    if (heard(errors, said))
        quietSince = GetTickCount();
    if (!inputHeld)
        return said.find("test pause: ") != std::string::npos;
    return said.find("test lines: TXD 0") != std::string::npos && GetTickCount() - quietSince >= quietMs;
}

}

int wmain(int argc, wchar_t *argv[])
{
    const bool inputHeld = argc > 3 && std::wstring_view(argv[1]) == L"--input-held";
    const int first = inputHeld ? 3 : 1;
    if (argc <= first)
        return notRun;
    SetConsoleCtrlHandler(survive, TRUE);
    std::wstring commandLine;
    for (int n = first; n < argc; ++n)
        commandLine += (n > first ? L" " : L"") + quoted(argv[n]);

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE errorsRead = nullptr;
    HANDLE errorsWrite = nullptr;
    if (!CreatePipe(&errorsRead, &errorsWrite, &inherited, 0))
        return notRun;
    SetHandleInformation(errorsRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE inputWrite = nullptr;
    if (inputHeld) {
        if (!CreatePipe(&input, &inputWrite, &inherited, 0))
            return notRun;
        SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
        std::string line;
        for (const wchar_t *letter = argv[2]; *letter; ++letter)
            line += static_cast<char>(*letter);
        line += "\r\n";
        DWORD written = 0;
        WriteFile(inputWrite, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = input;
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
    DWORD quietSince = GetTickCount();
    while (!due(errorsRead, said, inputHeld, quietSince) && WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
    }
    FreeConsole();
    AttachConsole(process.dwProcessId);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    const DWORD given = GetTickCount();
    while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
        heard(errorsRead, said);
        if (GetTickCount() - given > endBoundMs) {
            TerminateProcess(process.hProcess, stillRunning);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
    }
    heard(errorsRead, said);
    DWORD status = notRun;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
