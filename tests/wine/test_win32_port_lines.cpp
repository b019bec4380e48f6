// The Windows line driver on ports with the virtual chip behind them (the
// bench shim under Wine, tests/wine/run): its lines reach the chip, its
// waits are never short, closing lets go of every line still held and of no
// other, and a port that cannot carry the bus is refused. COM1 to COM4 have
// the chip behind them, COM7 is /dev/null and COM20 is no port at all.
//
// The calls a close makes are seen only in Wine's log
// of serial requests: each close case is marked on stderr, amid that log,
// with the requests it must make, for tests/wine/checks.sh to compare.
//
// With --pulled it drives COM4 until tests/wine/pulled_checks.sh pulls the
// adapter behind it (closes its pty's master) and checks that the driver lets
// the vanished port go.

#include "checks.h"
#include "i2c/i2c_master.h"
#include "port/win32_port_lines.h"
#include "tuner/tuner.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

constexpr const char *com2 = "COM2:9600,N,8,1";
constexpr std::int32_t chipWriteAddress = 0x22;

// Whether the chip acknowledges its address: only a chip out of reset does.
bool chipAnswers(RSCOM &port)
{
    I2cMaster bus(port);
    bus.i2cStop();
    bus.i2cStart();
    const bool acknowledged = bus.i2cOutAcknowledged(chipWriteAddress);
    bus.i2cStop();
    return acknowledged;
}

// Whether CTS is on, that is SDA low, asked of the port through a handle
// of its own that changes no line, so nothing the driver keeps is trusted.
bool sdaHeldLow(const wchar_t *device)
{
    const HANDLE port = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD lines = 0;
    const bool read = port != INVALID_HANDLE_VALUE && GetCommModemStatus(port, &lines);
    if (port != INVALID_HANDLE_VALUE)
        CloseHandle(port);
    return !read || (lines & MS_CTS_ON) != 0;
}

// An FM power-up and the revision query: every line the bus needs, TXD for
// the reset, DTR and RTS for the bytes, CTS for the reply.
void linesReachTheChip()
{
    Win32PortLines port;
    check(port.OPENCOM(com2) == 1, "COM2 opens");
    port.TIMEINIT();
    Tuner tuner(port);
    tuner.FM_Power_Up();
    const std::array<std::uint8_t, 9> expected{0x80, 0x23, 0x36, 0x30, 0x00, 0x00, 0x36, 0x30, 0x44};
    check(tuner.revision() == expected, "the revision query after an FM power-up reads 80 23 36 30 00 00 36 30 44");
}

// Windows keeps the lines as the last handle left them: CLOSECOM must let go
// of SDA, SCL and the reset itself.
void closingReleasesTheLines()
{
    Win32PortLines port;
    port.OPENCOM(com2);
    port.TXD(1);
    check(!chipAnswers(port), "while TXD holds the reset the chip does not answer");
    port.DTR(1);
    port.RTS(1);
    port.CLOSECOM();
    check(!sdaHeldLow(L"\\\\.\\COM2"), "after CLOSECOM SDA is released: DTR is off");
    // Opening releases DTR and RTS again, but not the break: only the close
    // can have let the chip out of reset.
    port.OPENCOM(com2);
    check(chipAnswers(port), "after CLOSECOM the chip is out of reset and answers");
}

// The levels the tool leaves before a close, and the requests the close must
// make: exactly the releases of what is still on, SCL first, then SDA, then
// the reset; none after the window's shut-down or for a port change.
struct CloseCase {
    const char *name;
    std::int32_t dtr;
    std::int32_t rts;
    std::int32_t txd;
    const char *requests;
};

constexpr std::array closeCases{
    CloseCase{"the bus idle, as at a port change", 0, 0, 0, ""},
    CloseCase{"after the window's shut-down (TXD off)", 0, 0, -1, ""},
    CloseCase{"SDA held, as after a start condition", 1, 0, 0, "CLR_DTR"},
    CloseCase{"SCL held", 0, 1, 0, "CLR_RTS"},
    CloseCase{"mid-transaction, both bus lines held", 1, 1, 0, "CLR_RTS CLR_DTR"},
    CloseCase{"the chip in reset", 0, 0, 1, "SET_BREAK_OFF"},
    CloseCase{"all three held", 1, 1, 1, "CLR_RTS CLR_DTR SET_BREAK_OFF"},
};

// A level of -1 is a line raised and lowered again before the close.
void leave(std::int32_t level, void (Win32PortLines::*line)(std::int32_t), Win32PortLines &port)
{
    if (level < 0)
        (port.*line)(1);
    if (level != 0)
        (port.*line)(level > 0 ? 1 : 0);
}

// Marks the requests `closing` makes in Wine's log, with those expected.
void markRequests(const char *name, const char *expected, const std::function<void()> &closing)
{
    std::fprintf(stderr, "close case: %s: %s\n", name, expected);
    std::fflush(stderr);
    closing();
    std::fprintf(stderr, "close case ends\n");
    std::fflush(stderr);
}

void closingReleasesWhatIsHeld()
{
    for (const CloseCase &test : closeCases) {
        Win32PortLines port;
        port.OPENCOM(com2);
        leave(test.dtr, &Win32PortLines::DTR, port);
        leave(test.rts, &Win32PortLines::RTS, port);
        leave(test.txd, &Win32PortLines::TXD, port);
        markRequests(test.name, test.requests, [&port] { port.CLOSECOM(); });
    }
    // A port change is a close and an open: the open's own release of DTR
    // and RTS, nothing more.
    Win32PortLines port;
    port.OPENCOM(com2);
    markRequests("a port change, COM2 to COM1", "CLR_DTR CLR_RTS", [&port] { port.OPENCOM("COM1:9600,N,8,1"); });
}

// DELAY(0.02) is one bus step: it must never end sooner.
void waitsAreNeverShort()
{
    Win32PortLines port;
    port.TIMEINIT();
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    int early = 0;
    for (int step = 0; step < 2000; ++step) {
        LARGE_INTEGER before;
        LARGE_INTEGER after;
        QueryPerformanceCounter(&before);
        port.DELAY(0.02);
        QueryPerformanceCounter(&after);
        early += (after.QuadPart - before.QuadPart) * 1'000'000 < 20 * frequency.QuadPart ? 1 : 0;
    }
    check(early == 0, "no DELAY(0.02) of 2000 ends before 20 us (" + std::to_string(early) + " did)");
}

void unusablePortsAreRefused()
{
    Win32PortLines port;
    using Reason = Win32PortLines::Refusal::Reason;
    const auto missing = port.openDevice(L"\\\\.\\COM20");
    check(missing && missing->reason == Reason::Missing, "COM20, which does not exist, is refused as missing");
    const auto notSerial = port.openDevice(L"\\\\.\\COM7");
    check(notSerial && notSerial->reason == Reason::NotCommDevice, "COM7, /dev/null, is refused as no comm device");
    check(port.OPENCOM("COM2:19200,N,8,1") == 0, "a settings text with another rate is refused");
    check(port.OPENCOM(nullptr) == 0, "no settings text is refused");
    check(port.CTS() == 0, "with no port open CTS reads 0");
}

// Drives the bus lines of COM4 until the driver finds the port gone, 30 s at
// most. A handle of its own, opened beside the driver's, shows the error that
// said so.
void pulledPortIsLetGo()
{
    Win32PortLines port;
    check(port.OPENCOM("COM4:9600,N,8,1") == 1 && port.portOpen(), "COM4 opens, and the driver says it is open");
    const HANDLE beside = CreateFileW(L"\\\\.\\COM4", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    std::printf("driving COM4: pull the adapter\n");
    std::fflush(stdout);
    for (int step = 0; step < 30'000 && port.portOpen(); ++step) {
        port.RTS(step % 2);
        port.CTS();
        Sleep(1);
    }
    check(!port.portOpen(), "after the adapter is pulled the driver says the port is gone");
    port.DTR(1);
    port.TXD(1);
    check(port.CTS() == 0 && !port.portOpen(), "later line calls reach no port, CTS reads 0 and the port stays gone");
    DWORD lines = 0;
    const bool read = GetCommModemStatus(beside, &lines);
    std::printf("the pulled port's modem-status request fails with system error %lu\n", read ? 0UL : GetLastError());
    check(!read, "a modem-status request on the pulled port fails");
    CloseHandle(beside);
    port.CLOSECOM();
}

}

int main(int argc, char **argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--pulled") {
        pulledPortIsLetGo();
        return checkSummary();
    }
    linesReachTheChip();
    closingReleasesTheLines();
    closingReleasesWhatIsHeld();
    waitsAreNeverShort();
    unusablePortsAreRefused();
    return checkSummary();
}
