#include "port/port_refusal.h"

#include "port/serial_device_info.h"

#include <algorithm>
#include <cerrno>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

bool isConsole(dev_t device, const std::vector<dev_t> &consoles)
{
    return std::ranges::find(consoles, device) != consoles.end();
}

}

std::string_view describe(RefusalReason reason)
{
    switch (reason) {
    case RefusalReason::Missing:
        return "does not exist";
    case RefusalReason::NotCharacterDevice:
        return "is not a device";
    case RefusalReason::Console:
        return "is the machine's console";
    case RefusalReason::NoUart:
        return "is a built-in slot with no UART behind it";
    case RefusalReason::NotPermitted:
        return "may not be opened by this user";
    case RefusalReason::Held:
        return "is held by another program";
    case RefusalReason::NotSerialTty:
        return "is not a tty";
    case RefusalReason::Unusable:
        return "could not be opened and set up";
    }
    return "is refused";
}

std::string describe(const PortRefusal &refusal)
{
    std::string text(describe(refusal.reason));
    if (refusal.error != 0)
        text += " (" + std::system_category().message(refusal.error) + ")";
    return text;
}

std::optional<PortRefusal> refusalBeforeOpening(const std::string &path, const std::vector<dev_t> &consoles,
                                                const std::filesystem::path &sysfs)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return refusalOfFailedOpen(errno);
    if (!S_ISCHR(status.st_mode))
        return PortRefusal{RefusalReason::NotCharacterDevice};
    if (isConsole(status.st_rdev, consoles))
        return PortRefusal{RefusalReason::Console};
    switch (describeSerialDevice(sysfs, status.st_rdev).kind) {
    case SerialKind::NotTty:
        return PortRefusal{RefusalReason::NotSerialTty};
    case SerialKind::PlaceholderSlot:
        return PortRefusal{RefusalReason::NoUart};
    default:
        return std::nullopt;
    }
}

// Looking at the path (stat) fails in the same ways.
PortRefusal refusalOfFailedOpen(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV: // an adapter pulled between looking and opening
    case ENXIO:
        return {RefusalReason::Missing};
    case EACCES:
    case EPERM:
        return {RefusalReason::NotPermitted};
    case EBUSY: // another program took the tty for itself (TIOCEXCL)
        return {RefusalReason::Held};
    default:
        return {RefusalReason::Unusable, error};
    }
}

std::optional<PortRefusal> claimOpenedPort(int port, const std::vector<dev_t> &consoles)
{
    struct stat status {};
    if (fstat(port, &status) != 0)
        return PortRefusal{RefusalReason::Unusable, errno};
    if (isConsole(status.st_rdev, consoles))
        return PortRefusal{RefusalReason::Console};
    if (!isatty(port))
        return PortRefusal{RefusalReason::NotSerialTty};
    if (flock(port, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? PortRefusal{RefusalReason::Held} : PortRefusal{RefusalReason::Unusable, errno};
    // Under the lock no other instance of the tool can be setting or clearing
    // exclusive mode, so a port already exclusive was made so by a program
    // that takes no lock. A kernel that cannot tell (before 3.8) says no.
    int exclusive = 0;
    if (ioctl(port, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        return PortRefusal{RefusalReason::Held};
    if (ioctl(port, TIOCEXCL, nullptr) != 0)
        return PortRefusal{RefusalReason::Unusable, errno};
    return std::nullopt;
}

// A port that vanished answers the clearing with an error, and has no mode
// left to clear.
void releasePort(int port)
{
    ioctl(port, TIOCNXCL, nullptr);
    close(port);
}
