#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Why a device cannot carry the bus, in one place: the line driver refuses a
// port for these reasons (its OPENCOM gives a plain 0), and tandrel-check words
// its verdicts from them. What can be told before opening is told so, because
// opening a port can already raise its lines.
enum class RefusalReason {
    Missing, // nothing at the path: no such built-in port, adapter not plugged in
    NotCharacterDevice, // a regular file, a directory: no device at all
    Console, // one of the machine's consoles, whose lines must not move
    NoUart, // a built-in slot the kernel keeps with no UART behind it
    NotPermitted, // the open was refused to this user
    Held, // another program holds the exclusive lock the tool takes
    NotSerialTty, // a character device that is no tty (/dev/null)
    Unusable, // the open or the port's set-up failed otherwise
};

struct PortRefusal {
    RefusalReason reason;
    int error = 0; // the errno of the call that failed, where one did

    bool operator==(const PortRefusal &) const = default;
};

// A few words for the reason, such as "held by another program".
std::string_view describe(RefusalReason reason);
// The reason and, where a call failed, the system's words for its error.
std::string describe(const PortRefusal &refusal);

// What the device's status and sysfs tell before anything opens it: missing,
// not a character device, a console (by device number, whatever name leads
// to it), a device of another class than tty, or an empty built-in slot.
std::optional<PortRefusal> refusalBeforeOpening(const std::string &path, const std::vector<dev_t> &consoles,
                                                const std::filesystem::path &sysfs);

// Why open(2) failed, from its errno.
PortRefusal refusalOfFailedOpen(int error);

// Checks what was actually opened (the name may have changed hands since it
// was looked at), takes the lock that keeps a second program, root included,
// off a bus already driven, and at once makes the port exclusive (TIOCEXCL).
// Lock and exclusive mode live in the kernel, so they tell of holders in any
// PID namespace, which /proc may not show: exclusive mode keeps out every
// later open but root's, and a port another program already made exclusive
// (root's open passes that) is held. Nothing here touches a line. Refused, the
// port is left as it was found, to be closed; claimed, it is given up with
// releasePort.
std::optional<PortRefusal> claimOpenedPort(int port, const std::vector<dev_t> &consoles);

// Gives up a claimed port: clears its exclusive mode, which would outlive the
// close wherever something else keeps the tty open (a pty's master, a terminal
// program, a modem manager) and refuse the next run by any user but root,
// then closes it, which drops the lock.
void releasePort(int port);
