#include "port/serial_port_lines.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

bool isConsole(dev_t device, const std::vector<dev_t> &consoles)
{
    return std::ranges::find(consoles, device) != consoles.end();
}

// Only a character device can be a serial port; anything else is refused
// before it is opened, and so is a console, whose lines opening could raise.
bool mayOpen(const char *path, const std::vector<dev_t> &consoles)
{
    struct stat status {};
    return stat(path, &status) == 0 && S_ISCHR(status.st_mode)
        && !isConsole(status.st_rdev, consoles);
}

// 9600 8N1 raw, as the settings text says, though no data ever flows. CLOCAL
// keeps the missing carrier from hanging the port up; hardware flow control
// stays off, or the kernel would drive RTS itself; HUPCL lets the last close
// drop DTR and RTS, which releases both bus lines.
bool configure(int port)
{
    termios settings{};
    if (tcgetattr(port, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD | HUPCL;
    return cfsetspeed(&settings, B9600) == 0 && tcsetattr(port, TCSANOW, &settings) == 0;
}

// Takes the opened port for the bus, or refuses it: the console check is
// repeated on what was actually opened, in case the name changed hands since,
// and the lock keeps a second program (root included) off a bus already driven.
// Nothing touches a line before all of these passed.
bool claim(int port, const std::vector<dev_t> &consoles)
{
    struct stat status {};
    if (fstat(port, &status) != 0 || isConsole(status.st_rdev, consoles) || !isatty(port))
        return false;
    if (flock(port, LOCK_EX | LOCK_NB) != 0 || !configure(port))
        return false;
    // Opening raised DTR and RTS, which pulls both bus lines low: release them.
    // A port without modem lines (a pty) answers with an error, which is no
    // reason to refuse it.
    const int bothBusLines = TIOCM_DTR | TIOCM_RTS;
    ioctl(port, TIOCMBIC, &bothBusLines);
    return true;
}

}

SerialPortLines::SerialPortLines(SerialPortConfig where) : config(std::move(where)) {}

SerialPortLines::~SerialPortLines()
{
    CLOSECOM();
}

std::int16_t SerialPortLines::OPENCOM(const char *settings)
{
    CLOSECOM();
    const auto index = settings ? comPortIndex(settings) : std::nullopt;
    if (!index)
        return 0;
    const char *path = config.devices[*index].c_str();
    if (!mayOpen(path, config.consoles))
        return 0;

    // Non-blocking, so a port without carrier does not hang the open; never
    // the controlling terminal, never inherited by a child.
    const int opened = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        return 0;
    if (!claim(opened, config.consoles)) {
        close(opened);
        return 0;
    }
    port = opened;
    return 1;
}

void SerialPortLines::CLOSECOM()
{
    if (port < 0)
        return;
    close(std::exchange(port, -1));
}

void SerialPortLines::setModemLine(int line, std::int32_t state) const
{
    if (port >= 0)
        ioctl(port, state != 0 ? TIOCMBIS : TIOCMBIC, &line);
}

void SerialPortLines::DTR(std::int32_t state)
{
    setModemLine(TIOCM_DTR, state);
}

void SerialPortLines::RTS(std::int32_t state)
{
    setModemLine(TIOCM_RTS, state);
}

// A break holds the transmit line at its active level for as long as it lasts.
void SerialPortLines::TXD(std::int32_t state)
{
    if (port >= 0)
        ioctl(port, state != 0 ? TIOCSBRK : TIOCCBRK);
}

std::int16_t SerialPortLines::CTS()
{
    int lines = 0;
    if (port < 0 || ioctl(port, TIOCMGET, &lines) != 0)
        return 0;
    return (lines & TIOCM_CTS) != 0 ? 1 : 0;
}

void SerialPortLines::DELAY(double milliseconds)
{
    clock.wait(milliseconds);
}

void SerialPortLines::TIMEINIT()
{
    clock.prepare();
}
