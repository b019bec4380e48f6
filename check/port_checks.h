#pragma once

#include "check/bus_checks.h"
#include "check/report.h"
#include "port/port_access.h"
#include "port/port_holders.h"
#include "port/serial_port_lines.h"

#include <ostream>
#include <optional>
#include <string>

// Where the port checks look: the machine's own files and this user, or a
// test's fake sysfs and proc trees, consoles and identity.
struct MachineView {
    SerialPortConfig port; // the COM map, the consoles, the sysfs root
    ProcessFiles processes;
    Identity who = currentIdentity();
};

// COM1 to COM4, one row each: the device, present or missing, what it is, and
// whether this user may open it. Built from stat and sysfs alone: no device
// is opened, so a console's lines never move.
void printComTable(std::ostream &out, const MachineView &machine);

// The Port check: the device is present, a character device, no console
// (refused without being opened), open to this user, held by no other
// program, a tty, and has modem-control lines. Opens it into `lines` on the
// way, the last steps asking the open port; false, with the reason reported,
// when the port cannot carry the bus.
bool checkPort(const std::string &path, SerialPortLines &lines, const MachineView &machine, Report &report);

// The Adapter check, on a port that passed the Port check: the kernel driver
// and whether its CTS reads are direct or come from the adapter's last report,
// which gives the path of its line calls; nothing for a driver whose CTS never
// follows the line.
std::optional<LinePath> checkAdapter(const std::string &path, const MachineView &machine, Report &report);
