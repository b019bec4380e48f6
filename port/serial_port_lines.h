#pragma once

#include "port/console_devices.h"
#include "port/port_holders.h"
#include "port/port_presence.h"
#include "port/port_refusal.h"
#include "port/port_settings.h"
#include "port/precise_wait.h"
#include "port/rscom.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Where the driver looks for its ports. Tests point the devices at ptys, name
// consoles of their own and describe the ptys' hardware in a sysfs tree of
// their own.
struct SerialPortConfig {
    ComDevices devices = builtInComDevices;
    // Ports the driver refuses, by device number, because toggling a console's
    // lines disturbs the machine.
    std::vector<dev_t> consoles = consoleDevices();
    // Where the kernel tells which driver serves a port, and so how fresh its
    // CTS reads are.
    std::filesystem::path sysfs = "/sys";
    // Where the programs that hold a port are seen: a port one of them
    // holds is refused before it is opened.
    ProcessFiles processes{};
    // Off only in the checks that show what a stale CTS does to the bus on an
    // adapter that answers from its last report; the tool always waits.
    bool waitForFreshCts = true;
};

// The real port, driven directly with termios and one ioctl per line call.
// Port lines map one to one: DTR and RTS are the modem-control outputs, CTS the
// modem-status input, and TXD is held on by sending a break.
//
// OPENCOM refuses (gives 0) a port that cannot carry the bus: a malformed
// settings text, and every reason in port_refusal.h, such as a missing device,
// one that is not a serial tty, one that another program holds, and the
// machine's console. Opening a serial tty raises DTR and RTS, which would pull
// both lines of another program's bus low, so a port that another process is
// seen to hold (its lock, its lock file) is refused without being opened.
// Where the driver cannot see a holder (one in another PID namespace) only the
// open itself tells: right after it the port is locked and made exclusive
// (TIOCEXCL), before anything is set up, so any later open by another user
// fails before it reaches the port, and a port another program locked or made
// exclusive is refused, root's open too. CLOSECOM clears exclusive mode again,
// which a tty kept open by something else (a pty's master) would keep.
// A port that vanishes while open (an adapter pulled) is closed at the first
// line call that finds it gone, silently; later calls return at once, as with
// no port open. The driver prints nothing and never retries.
//
// Some USB adapters answer a CTS read from the status they last reported
// rather than from the line (see serial_device_info.h). On those, CTS first
// waits until a report sent after the call has surely arrived, so that it
// gives the level at the moment of the call: the bus becomes slower, never
// wrong. Built-in UARTs, adapters that read directly and ptys do not wait.
class SerialPortLines final : public RSCOM, public PortPresence {
public:
    explicit SerialPortLines(SerialPortConfig where = {});
    ~SerialPortLines() override;
    SerialPortLines(const SerialPortLines &) = delete;
    SerialPortLines &operator=(const SerialPortLines &) = delete;

    // Gives 1 when the port opened, with the bus idle (DTR and RTS off).
    std::int16_t OPENCOM(const char *settings) override;
    void CLOSECOM() override;

    // Opens a device by its path, as OPENCOM opens a COM port's device, and
    // says why when it will not carry the bus.
    std::optional<PortRefusal> openDevice(const std::string &path);
    // Whether the open port has modem-control lines: a UART or an adapter
    // answers a modem-status request, a pty refuses it. For tandrel-check,
    // which asks once after opening; the line calls never ask.
    bool hasModemLines() const;
    // False from the moment a line call found the device gone.
    bool portOpen() const override { return port >= 0; }

    // With no port open these return at once and CTS gives 0.
    void DTR(std::int32_t state) override;
    void RTS(std::int32_t state) override;
    void TXD(std::int32_t state) override;
    std::int16_t CTS() override;

    void DELAY(double milliseconds) override;
    void TIMEINIT() override;

private:
    bool request(unsigned long what, int *argument);
    void setModemLine(int line, std::int32_t state);

    SerialPortConfig config;
    int port = -1;
    // What each CTS read waits for a fresh report; zero on a direct port.
    std::chrono::microseconds ctsWait{};
    PreciseWait clock;
};
