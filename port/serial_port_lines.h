#pragma once

#include "port/console_devices.h"
#include "port/port_settings.h"
#include "port/precise_wait.h"
#include "port/rscom.h"

#include <cstdint>
#include <sys/types.h>
#include <vector>

// Where the driver looks for its ports. Tests point the devices at ptys and
// name consoles of their own.
struct SerialPortConfig {
    ComDevices devices = builtInComDevices;
    // Ports the driver refuses, by device number, because toggling a console's
    // lines disturbs the machine.
    std::vector<dev_t> consoles = consoleDevices();
};

// The real port, driven directly with termios and one ioctl per line call.
// Port lines map one to one: DTR and RTS are the modem-control outputs, CTS the
// modem-status input, and TXD is held on by sending a break.
//
// OPENCOM refuses (gives 0) a port that cannot carry the bus: a malformed
// settings text, a missing device, one that is not a serial tty, one that
// another program holds, and the machine's console. A port that vanishes while
// open (an adapter pulled) makes every line call fail at once and silently; the
// driver prints nothing and never retries.
class SerialPortLines final : public RSCOM {
public:
    explicit SerialPortLines(SerialPortConfig where = {});
    ~SerialPortLines() override;
    SerialPortLines(const SerialPortLines &) = delete;
    SerialPortLines &operator=(const SerialPortLines &) = delete;

    // Gives 1 when the port opened, with the bus idle (DTR and RTS off).
    std::int16_t OPENCOM(const char *settings) override;
    void CLOSECOM() override;

    // With no port open these return at once and CTS gives 0.
    void DTR(std::int32_t state) override;
    void RTS(std::int32_t state) override;
    void TXD(std::int32_t state) override;
    std::int16_t CTS() override;

    void DELAY(double milliseconds) override;
    void TIMEINIT() override;

private:
    void setModemLine(int line, std::int32_t state) const;

    SerialPortConfig config;
    int port = -1;
    PreciseWait clock;
};
