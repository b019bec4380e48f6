#include "port/serial_port_lines.h"

#include "port/serial_device_info.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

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

// Opening raised DTR and RTS, which pulls both bus lines low: release them.
// A port without modem lines (a pty) answers with an error, which is no reason
// to refuse it.
void releaseBusLines(int port)
{
    const int bothBusLines = TIOCM_DTR | TIOCM_RTS;
    ioctl(port, TIOCMBIC, &bothBusLines);
}

// The wait that keeps CTS reads fresh on the hardware actually opened.
std::chrono::microseconds ctsWaitFor(int port, const std::filesystem::path &sysfs)
{
    struct stat status {};
    if (fstat(port, &status) != 0)
        return {};
    return freshCtsWait(describeSerialDevice(sysfs, status.st_rdev));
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
    return openDevice(config.devices[*index]) ? 0 : 1;
}

std::optional<PortRefusal> SerialPortLines::openDevice(const std::string &path)
{
    CLOSECOM();
    if (const auto refusal = refusalBeforeOpening(path, config.consoles, config.sysfs))
        return refusal;
    if (isClaimed(path, config.processes))
        return PortRefusal{RefusalReason::Held};

    // Non-blocking, so a port without carrier does not hang the open; never
    // the controlling terminal, never inherited by a child.
    const int opened = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        return refusalOfFailedOpen(errno);
    // Nothing touches a line before the port is known to be no console, a
    // tty, locked, exclusive and set up.
    if (const auto refusal = claimOpenedPort(opened, config.consoles)) {
        close(opened);
        return refusal;
    }
    port = opened;
    if (!configure(port)) {
        const PortRefusal refusal{RefusalReason::Unusable, errno};
        CLOSECOM();
        return refusal;
    }
    releaseBusLines(port);
    ctsWait = config.waitForFreshCts ? ctsWaitFor(port, config.sysfs) : std::chrono::microseconds{};
    return std::nullopt;
}

bool SerialPortLines::hasModemLines() const
{
    int lines = 0;
    return port >= 0 && ioctl(port, TIOCMGET, &lines) == 0;
}

void SerialPortLines::CLOSECOM()
{
    if (port < 0)
        return;
    releasePort(std::exchange(port, -1));
}

// A device that has gone (an adapter pulled) answers EIO, or ENODEV or ENXIO
// on some drivers: the port is let go at once, so the kernel frees the
// device's name and the adapter, plugged in again, comes back under it, to be
// reopened by a click on its port. Until then every call returns at once.
// A signal can interrupt a line call even where its handler asks for restarts
// (a break is set or cleared by a request the kernel may abandon): the call is
// made again, so that no reset pulse or bus edge is lost to a signal.
bool SerialPortLines::request(unsigned long what, int *argument)
{
    if (port < 0)
        return false;
    int result = 0;
    do
        result = ioctl(port, what, argument);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    if (errno == EIO || errno == ENODEV || errno == ENXIO)
        CLOSECOM();
    return false;
}

void SerialPortLines::setModemLine(int line, std::int32_t state)
{
    request(state != 0 ? TIOCMBIS : TIOCMBIC, &line);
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
    request(state != 0 ? TIOCSBRK : TIOCCBRK, nullptr);
}

std::int16_t SerialPortLines::CTS()
{
    if (port < 0)
        return 0;
    if (ctsWait > ctsWait.zero())
        clock.wait(std::chrono::duration<double, std::milli>(ctsWait).count());
    int lines = 0;
    if (!request(TIOCMGET, &lines))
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
