/*
 * Decides whether a Linux serial device can carry the bus checks, and prints the configured ports'
 * table. checkPort runs its steps in order and stops at the first failure: refusals known from the
 * path, the consoles and sysfs; the user's permission; other programs that hold the port; the
 * open, which may itself refuse; and the presence of modem-control lines. Each failure adds a
 * Failure to the Report with what to look at on the bench. checkAdapter then classifies the
 * hardware through sysfs and picks the LinePath from how its driver reads CTS. printComTable
 * states the same facts without opening any port.
 */
#include "check/port_checks.h"

#include "port/port_refusal.h"
#include "port/printable_text.h"
#include "port/serial_device_info.h"

#include <iomanip>
#include <sstream>
#include <sys/stat.h>

namespace {

constexpr std::string_view portCheck = "Port";
constexpr std::string_view adapterCheck = "Adapter";

// Where the bus lines leave the port, for an adapter that lacks them.
constexpr std::string_view modemLinePins = "DTR (DB9 pin 4), RTS (pin 7) and CTS (pin 8)";

// The status starts zeroed and stat's result is not checked here.
struct stat deviceStatus(const std::string &path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return status;
}

SerialDeviceInfo hardwareAt(const std::string &path, const MachineView &machine)
{
    // The device number from the path's status is what sysfs is searched by.
    return describeSerialDevice(machine.port.sysfs, deviceStatus(path).st_rdev);
}

// The ids and names come from the adapter itself, which may say anything.
std::string usbText(const SerialDeviceInfo &info)
{
    // Gives the ids, then the manufacturer and product names that are not empty, each after a
    // space; the whole text passes through printableText before the driver is added.
    std::string text = info.vendorProduct;
    for (const std::string &name : {info.manufacturer, info.product}) {
        if (!name.empty())
            text += " " + name;
    }
    return printableText(text) + ", driver " + info.driver;
}

std::string hardwareText(const SerialDeviceInfo &info)
{
    // Each SerialKind has a case; the return after the switch is reached only by a value outside
    // them.
    switch (info.kind) {
    case SerialKind::None:
        return "no serial hardware that sysfs knows (a pty or a virtual terminal)";
    case SerialKind::NotTty:
        return "a device that is no tty";
    case SerialKind::BuiltInUart:
        return "built-in UART, driver " + info.driver;
    case SerialKind::PlaceholderSlot:
        return "built-in slot with no UART behind it";
    case SerialKind::UsbSerialAdapter:
        return "USB adapter " + usbText(info);
    case SerialKind::UsbAcm:
        return "USB ACM device " + usbText(info);
    }
    return "unknown hardware";
}

std::string millisecondsText(std::chrono::microseconds span)
{
    std::ostringstream text;
    // Fractional milliseconds in the stream's default format: 1000 µs gives "1 ms", 1500 µs gives
    // "1.5 ms".
    text << std::chrono::duration<double, std::milli>(span).count() << " ms";
    return text.str();
}

// What to look at on the bench when the port is refused for this reason.
std::vector<std::string> lookAtFor(RefusalReason reason)
{
    // Each reason has its own advice; the empty list after the switch is reached only by a value
    // outside them.
    switch (reason) {
    case RefusalReason::Missing:
        return {"the adapter's USB plug, and `dmesg` for its driver (COM3 and COM4 are USB adapters)",
                "whether this machine has the built-in port at all (COM1 and COM2)"};
    case RefusalReason::NotCharacterDevice:
    case RefusalReason::NotSerialTty:
        return {"the path: it must name a serial port, such as /dev/ttyUSB0"};
    case RefusalReason::Console:
        return {"another port: the machine's serial console (/proc/consoles) is refused without being "
                "opened, because moving its lines disturbs the machine"};
    case RefusalReason::NoUart:
        return {"a USB serial adapter (COM3): this machine has no UART behind that slot"};
    case RefusalReason::NotPermitted:
        return {"the device's owner and mode (ls -l), and any security policy that guards it"};
    case RefusalReason::Held:
        return {"the program that holds it (a second tandrel, a terminal program): end it"};
    case RefusalReason::Unusable:
        return {"`dmesg` for the port's driver; for an adapter, unplug it and plug it in again"};
    }
    return {};
}

bool refuse(const std::string &shownPath, const PortRefusal &refusal, Report &report)
{
    // Always false, so a caller can return its result as the check's own.
    report.add(Verdict::Failure, portCheck, shownPath + " " + describe(refusal), lookAtFor(refusal.reason));
    return false;
}

// Why this user may not open the device, and what would change it.
struct PermissionAdvice {
    std::string problem;
    std::string remedy;
};

// Joining the group helps only where the group's bits are the ones that
// count for the user and would let the user in.
PermissionAdvice permissionAdvice(const DeviceAccess &access, const Identity &who, const std::string &shownPath)
{
    // The cases are tried in order, and the first that fits gives the advice: the mode already
    // permits, so an ACL or policy shuts the user out; the user owns it but the owner's bits shut
    // them out; the group's bits would not help, or this login already carries the group; the user
    // joined the group after logging in; or the user is not in the group.
    const std::string group = groupName(access.group);
    const std::string modeRemedy = "the device's owner and mode (ls -l " + shownPath + ") and its ACL (getfacl "
        + shownPath + "), which udev rules set";
    if (access.modePermits)
        return {"is shut to you by its ACL or a security policy, though its mode would let you in",
                "its ACL (getfacl " + shownPath + ") and any security policy that guards it"};
    if (access.owner)
        return {"is yours, but its mode shuts its owner out", modeRemedy};
    if (!access.groupMayOpen || access.loginHasGroup)
        return {"may be read and written by neither you nor group " + group, modeRemedy};
    if (access.inGroupDatabase)
        return {"needs group " + group + ", which you joined after this login began",
                "log in again (or run `newgrp " + group + "`), so that this session carries group " + group};
    // "$USER" stands in the command when this user's name is not known.
    const std::string user = who.userName.empty() ? "$USER" : who.userName;
    return {"needs group " + group + ", and you are not in it",
            "`sudo usermod -aG " + group + " " + user + "`, then log in again"};
}

// Whether the user may open it, said without opening it.
std::string openingText(const std::string &path, const MachineView &machine)
{
    // The same refusals checkPort makes before opening, so the table and the check agree.
    if (const auto refusal = refusalBeforeOpening(path, machine.port.consoles, machine.port.sysfs))
        return "refused: it " + describe(*refusal);
    const DeviceAccess access = deviceAccess(path, machine.who);
    if (access.permitted)
        return "you may open it";
    // Only the problem goes into the row; the remedy is for the check's report.
    return "you may not open it: it " + permissionAdvice(access, machine.who, printableText(path)).problem;
}

void printComRow(std::ostream &out, std::size_t index, const std::string &path, const MachineView &machine)
{
    // Row index 0 is COM1; the path column is padded to 14 characters.
    out << "COM" << index + 1 << "  " << std::left << std::setw(14) << printableText(path);
    struct stat status {};
    // Any failure of stat prints the port as missing, and nothing more is looked up.
    if (stat(path.c_str(), &status) != 0) {
        out << "missing\n";
        return;
    }
    // The hardware and the right to open it, both learned without opening the device.
    out << "present  " << hardwareText(hardwareAt(path, machine)) << "; " << openingText(path, machine) << '\n';
}

bool checkPermission(const std::string &path, const MachineView &machine, Report &report)
{
    const DeviceAccess access = deviceAccess(path, machine.who);
    if (access.permitted)
        return true;
    const std::string shownPath = printableText(path);
    const PermissionAdvice advice = permissionAdvice(access, machine.who, shownPath);
    report.add(Verdict::Failure, portCheck, shownPath + " " + advice.problem, {advice.remedy});
    return false;
}

// Any user may name a process anything, control characters too.
std::string holderText(const PortHolder &holder)
{
    // A holder whose command is unknown is shown by its PID alone.
    const std::string pid = "PID " + std::to_string(holder.pid);
    return holder.command.empty() ? pid : pid + " (" + printableText(holder.command) + ")";
}

// A lock stops the tool from opening the port; a program that merely has it
// open does not, but whatever it does to the lines disturbs the bus.
bool reportHolder(const std::string &shownPath, const PortHolder &holder, const MachineView &machine, Report &report)
{
    const std::string who = holderText(holder);
    // True only for a hold that keeps the tool from opening the port; a program that merely has it
    // open is a Warning, and the checks go on.
    switch (holder.hold) {
    case Hold::ExclusiveLock:
        report.add(Verdict::Failure, portCheck, shownPath + " is held by " + who + " with an exclusive lock",
                   {"end " + who + ", then check again"});
        return true;
    case Hold::LockFile:
        report.add(Verdict::Failure, portCheck,
                   shownPath + " is claimed by " + who + " with a lock file in " + machine.processes.lockDir.string(),
                   {"end " + who + ", then check again"});
        return true;
    case Hold::OpenWithoutLock:
        report.add(Verdict::Warning, portCheck, who + " has " + shownPath + " open without a lock",
                   {"end " + who + " before trusting the bus checks: it can move the lines too"});
        return false;
    }
    return false;
}

// In a PID namespace of its own (a container) the processes outside it are
// not listed: only the open below tells of their lock or exclusive mode, and
// nothing tells of one that merely has the port open.
void noteUnseenHolders(const std::string &shownPath, Report &report)
{
    report.add(Verdict::Warning, portCheck,
               "this runs in a PID namespace of its own (a container's), so programs outside it that hold " + shownPath
                   + " cannot be listed",
               {"the programs outside this container that may use the port: opening it still refuses one that holds "
                "its lock or made it exclusive, but one that merely has it open moves the lines unseen"});
}

bool checkHolders(const std::string &path, const MachineView &machine, Report &report)
{
    const std::string shownPath = printableText(path);
    bool held = false;
    for (const PortHolder &holder : findPortHolders(path, machine.processes))
        held = reportHolder(shownPath, holder, machine, report) || held;
    // The container note is added only when no holder was found and some processes may be
    // unlisted.
    if (!held && !seesEveryProcess(machine.processes))
        noteUnseenHolders(shownPath, report);
    return !held;
}

bool checkModemLines(const std::string &shownPath, const SerialPortLines &lines, Report &report)
{
    // Needs the opened device, which is why checkPort runs this after the open.
    if (lines.hasModemLines())
        return true;
    report.add(Verdict::Failure, portCheck,
               shownPath + " has no modem-control lines: a pty, or a TTL cable without them",
               {"an adapter or cable that brings out " + std::string(modemLinePins)});
    return false;
}

std::string reportWaitText(const SerialDeviceInfo &info)
{
    // With no interval in sysfs, the slowest a full-speed adapter may ask for is taken instead.
    const std::string every = info.reportInterval
        ? "every " + millisecondsText(*info.reportInterval)
        : "its interval not in sysfs, so taken as the slowest a full-speed adapter may ask for";
    return " (" + every + "), so each CTS read first waits " + millisecondsText(freshCtsWait(info))
        + " for a fresh one: the bus reads slower, never wrong";
}

}

void printComTable(std::ostream &out, const MachineView &machine)
{
    out << "Port  Device        State    What it is; whether you may open it\n";
    // The table lists machine.port.devices in order, the first as COM1.
    for (std::size_t index = 0; index < machine.port.devices.size(); ++index)
        printComRow(out, index, machine.port.devices[index], machine);
}

// The open took the lock and exclusive mode, which no other program in any
// namespace held; only a program unseen with the port merely open may remain.
bool checkPort(const std::string &path, SerialPortLines &lines, const MachineView &machine, Report &report)
{
    const std::string shownPath = printableText(path);
    // The cheapest refusals come first, before the permission and holder checks.
    if (const auto refusal = refusalBeforeOpening(path, machine.port.consoles, machine.port.sysfs))
        return refuse(shownPath, *refusal, report);
    // Permission and holders are checked before the open, so a port the user may not open or
    // another program holds gets its own advice instead of a bare refusal from the open.
    if (!checkPermission(path, machine, report) || !checkHolders(path, machine, report))
        return false;
    if (const auto refusal = lines.openDevice(path))
        return refuse(shownPath, *refusal, report);
    if (!checkModemLines(shownPath, lines, report))
        return false;
    // The claim is narrowed to locks when this process cannot see every other one.
    const std::string unheld = seesEveryProcess(machine.processes) ? "held by no other program"
                                                                    : "held by no other program's lock";
    report.add(Verdict::Pass, portCheck,
               shownPath + ": a serial tty with modem-control lines; no console, open to you, " + unheld);
    return true;
}

std::optional<LinePath> checkAdapter(const std::string &path, const MachineView &machine, Report &report)
{
    const SerialDeviceInfo info = hardwareAt(path, machine);
    const std::string what = hardwareText(info);
    // A driver that reports CTS always on fails the adapter whatever its ctsReads says.
    if (info.ctsAlwaysOn) {
        report.add(Verdict::Failure, adapterCheck,
                   what + ": the kernel reports CTS always on for it (the line-state notification of its class "
                          "carries no CTS), so SDA cannot be read back",
                   {"a USB serial adapter that brings out " + std::string(modemLinePins)
                    + ", served by ftdi_sio, cp210x, ch341 or pl2303"});
        return std::nullopt;
    }
    const bool usb = info.kind == SerialKind::UsbSerialAdapter || info.kind == SerialKind::UsbAcm;
    switch (info.ctsReads) {
    case CtsReads::Direct:
        // Hardware sysfs does not know is a Warning even when its CTS is read directly.
        report.add(info.kind == SerialKind::None ? Verdict::Warning : Verdict::Pass, adapterCheck,
                   what + "; CTS is read at the moment of each call");
        // A direct CTS read is one USB request on an adapter and an immediate read otherwise.
        return usb ? LinePath::UsbRequest : LinePath::Immediate;
    case CtsReads::FromLastReport:
        report.add(Verdict::Pass, adapterCheck, what + "; CTS comes from the adapter's last report" + reportWaitText(info));
        break;
    // An unknown driver is treated as one that reads CTS from a report, with a Warning.
    case CtsReads::Unknown:
        report.add(Verdict::Warning, adapterCheck,
                   what + "; a driver not known here, so its CTS is taken to come from a report" + reportWaitText(info),
                   {"for the fastest reads, an adapter served by ftdi_sio or cp210x"});
        break;
    }
    // Both report cases end here, so the bus checks wait for a fresh report before each CTS read.
    return LinePath::UsbReport;
}
