#include "port/win32_port_lines.h"

#include "port/port_settings.h"

#include <array>
#include <type_traits>
#include <utility>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static_assert(std::is_same_v<HANDLE, void *>, "the header keeps the port as a plain void *");

namespace {

// COM1 to COM4 in the device namespace, so that the name reaches the port
// itself and never a file of that name.
constexpr std::array<const wchar_t *, comPortCount> comDevices{
    L"\\\\.\\COM1", L"\\\\.\\COM2", L"\\\\.\\COM3", L"\\\\.\\COM4"};

// 9600 8N1 as the settings text says, though no data ever flows. Every
// handshake stays off and DTR and RTS are left to EscapeCommFunction alone,
// or the port driver would raise them itself and pull the bus lines low.
bool configure(HANDLE port)
{
    DCB settings{};
    settings.DCBlength = sizeof settings;
    if (!GetCommState(port, &settings))
        return false;
    settings.BaudRate = CBR_9600;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fBinary = TRUE;
    settings.fParity = FALSE;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDsrSensitivity = FALSE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fDtrControl = DTR_CONTROL_DISABLE;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    return SetCommState(port, &settings) != FALSE;
}

using Refusal = Win32PortLines::Refusal;

Refusal refusal(Refusal::Reason reason)
{
    return {reason, GetLastError()};
}

// Takes the opened port for the bus, or refuses it: a handle that is no comm
// device fails GetCommState, and a port that cannot lower its modem lines
// cannot carry the bus. Opening may have raised DTR and RTS, which pulls both
// bus lines low: release them.
std::optional<Refusal> claim(HANDLE port)
{
    if (!configure(port))
        return refusal(Refusal::Reason::NotCommDevice);
    if (!EscapeCommFunction(port, CLRDTR) || !EscapeCommFunction(port, CLRRTS))
        return refusal(Refusal::Reason::NoModemLines);
    return std::nullopt;
}

// The errors of a line call on a device that has gone (an adapter pulled),
// as EIO, ENODEV and ENXIO are on Linux. Windows' USB serial drivers differ in
// which they give: access denied, a bad command, a general failure, an
// aborted operation, the device removed, or not ready; a missing device is
// ERROR_DEV_NOT_EXIST or ERROR_DEVICE_NOT_CONNECTED. Wine gives not ready, from
// EIO, for a pty whose master has closed. Any other failure leaves the port
// open, as on Linux.
bool deviceGone(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
        return true;
    default:
        return false;
    }
}

Refusal openingRefusal()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return refusal(Refusal::Reason::Missing);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return refusal(Refusal::Reason::Held);
    default:
        return refusal(Refusal::Reason::Other);
    }
}

}

Win32PortLines::~Win32PortLines()
{
    CLOSECOM();
}

std::int16_t Win32PortLines::OPENCOM(const char *settings)
{
    CLOSECOM();
    const auto index = settings ? comPortIndex(settings) : std::nullopt;
    if (!index)
        return 0;
    return openDevice(comDevices[*index]) ? 0 : 1;
}

std::optional<Win32PortLines::Refusal> Win32PortLines::openDevice(const wchar_t *path)
{
    CLOSECOM();
    // Share mode 0 opens the port exclusively: while this tool drives the bus
    // no second program can open it, and one that already has it makes this
    // open fail with access denied.
    const HANDLE opened =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return openingRefusal();
    if (const auto refused = claim(opened)) {
        CloseHandle(opened);
        return refused;
    }
    port = opened;
    held = {};
    return std::nullopt;
}

// Windows keeps DTR, RTS and the break as the last handle left them, so a
// port closed in the middle of a transaction, or with the chip in reset, would
// stay so. What is still held is let go first, as Linux does at the last close
// of a port: SCL before SDA, so that a transaction cut short ends with a stop
// condition rather than a stray data bit, then the reset. A port left idle
// (the window's shut-down, a port change) closes with no line call at all.
void Win32PortLines::CLOSECOM()
{
    if (!port)
        return;
    if (held.rts)
        RTS(0);
    if (held.dtr)
        DTR(0);
    if (held.txd)
        TXD(0);
    if (port) // a release that found the device gone has let it go already
        CloseHandle(std::exchange(port, nullptr));
}

// A device that has gone is let go at once, with no line released, as none
// can be: Windows frees the port's name, so that the adapter, plugged in
// again, comes back under it, to be reopened by a click on its port. Until
// then every call returns at once.
void Win32PortLines::letGoIfGone()
{
    if (deviceGone(GetLastError()))
        CloseHandle(std::exchange(port, nullptr));
}

// One call per line call, its level kept for the close; a failure is not
// reported.
void Win32PortLines::setLine(bool HeldLines::*line, bool on, unsigned long setFunction, unsigned long clearFunction)
{
    if (!port)
        return;
    held.*line = on;
    if (!EscapeCommFunction(port, on ? setFunction : clearFunction))
        letGoIfGone();
}

void Win32PortLines::DTR(std::int32_t state)
{
    setLine(&HeldLines::dtr, state != 0, SETDTR, CLRDTR);
}

void Win32PortLines::RTS(std::int32_t state)
{
    setLine(&HeldLines::rts, state != 0, SETRTS, CLRRTS);
}

// A break holds the transmit line at its active level for as long as it lasts.
void Win32PortLines::TXD(std::int32_t state)
{
    setLine(&HeldLines::txd, state != 0, SETBREAK, CLRBREAK);
}

std::int16_t Win32PortLines::CTS()
{
    if (!port)
        return 0;
    DWORD lines = 0;
    if (!GetCommModemStatus(port, &lines)) {
        letGoIfGone();
        return 0;
    }
    return (lines & MS_CTS_ON) != 0 ? 1 : 0;
}

void Win32PortLines::DELAY(double milliseconds)
{
    clock.wait(milliseconds);
}

void Win32PortLines::TIMEINIT()
{
    clock.prepare();
}
