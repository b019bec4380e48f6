#pragma once

#include "port/port_presence.h"
#include "port/precise_wait.h"
#include "port/rscom.h"

#include <cstdint>
#include <optional>

// The real port on Windows, driven directly with the communications API and one
// call per line call. Port lines map one to one: DTR and RTS are the
// modem-control outputs, CTS the modem-status input, and TXD is held on by
// sending a break.
//
// OPENCOM refuses (gives 0) a port that cannot carry the bus: a malformed
// settings text, a missing port, one that another program holds, and one that
// is no comm device. There is no console to refuse, unlike on Linux: Windows
// never makes a COM port its console, so toggling a port's lines disturbs
// nothing but the bus. A port that vanishes while open (an adapter pulled) is
// closed at the first line call that finds it gone, silently; later calls
// return at once, as with no port open. The driver prints nothing and never
// retries.
class Win32PortLines final : public RSCOM, public PortPresence {
public:
    // Why a port did not open, with the system's error code.
    struct Refusal {
        enum class Reason {
            Missing, // no such device
            Held, // another program has it open (access denied)
            NotCommDevice, // it opened, but is no serial port
            NoModemLines, // a serial port whose DTR and RTS cannot be set
            Other,
        };
        Reason reason;
        unsigned long systemError; // a DWORD from GetLastError
    };

    Win32PortLines() = default;
    ~Win32PortLines() override;
    Win32PortLines(const Win32PortLines &) = delete;
    Win32PortLines &operator=(const Win32PortLines &) = delete;

    // Gives 1 when the port opened, with the bus idle (DTR and RTS off).
    std::int16_t OPENCOM(const char *settings) override;
    // Opens the port at a device path such as \\.\COM7 as OPENCOM opens COM1
    // to COM4, for tandrel-check, which checks any port; why it did not open.
    std::optional<Refusal> openDevice(const wchar_t *path);
    // Lets go of whichever of SCL, SDA and the reset the tool still holds
    // (RTS, DTR, then the break, each only if on) before it closes the port.
    void CLOSECOM() override;
    // False from the moment a line call found the device gone.
    bool portOpen() const override { return port != nullptr; }

    // With no port open these return at once and CTS gives 0.
    void DTR(std::int32_t state) override;
    void RTS(std::int32_t state) override;
    void TXD(std::int32_t state) override;
    std::int16_t CTS() override;

    void DELAY(double milliseconds) override;
    void TIMEINIT() override;

private:
    // The levels the tool last set on the open port, so that closing it
    // releases exactly what is still held and adds no call otherwise.
    struct HeldLines {
        bool dtr = false;
        bool rts = false;
        bool txd = false;
    };

    void setLine(bool HeldLines::*line, bool on, unsigned long setFunction, unsigned long clearFunction);
    void letGoIfGone();

    // The open port's HANDLE, null while none is open. HANDLE is void * in
    // <windows.h>; naming it so keeps that header, and its macros, out of
    // everyone who includes the driver.
    void *port = nullptr;
    HeldLines held;
    PreciseWait clock;
};
