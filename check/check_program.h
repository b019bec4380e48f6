#pragma once

#include "bus_trace/bus_trace.h"
#include "check/bus_checks.h"
#include "check/report.h"
#include "port/rscom.h"

#include <functional>
#include <ostream>
#include <span>
#include <string_view>

// tandrel-check as it runs on Linux and on Windows: its command line, the bus
// checks on a port opened by the system's own port side or on the simulated
// bench, and the trace of them. The port side is what differs between the
// systems: how a port is named, listed, opened and checked.

// Exit statuses besides 64 for a usage error, 74 for a trace not written, and
// 128 and the signal's number (stopStatus) for checks a stop request ended.
inline constexpr int allPassed = 0;
inline constexpr int busCheckFailed = 1; // the port works, the interface or the chip does not
inline constexpr int portUnusable = 2;

// A system's port side.
struct CheckPorts {
    // Runs the checks of one port, recorded when the run is traced (`trace`
    // is null if not); gives the exit status.
    using PortCheck = std::function<int(BusTrace *trace)>;

    std::string_view form; // how a port is named in the usage lines
    std::function<void(std::ostream &out)> printTable; // the ports, without opening any
    std::function<void(std::ostream &out)> printHelp; // what --help says of the ports, before --sim
    std::function<PortCheck(std::string_view argument)> checkOf; // none if the argument names no port
};

// The program: the arguments after its name; gives its exit status. The trace
// FILE is created before anything else happens, so a FILE that cannot be
// written is refused before any port is opened. An exception that reaches it
// is said on stderr in one line and gives busCheckFailed.
int runCheckProgram(std::span<const std::string_view> arguments, const CheckPorts &ports);

// Says what is about to happen to the port, before anything touches it.
void announcePortCheck(std::ostream &out, std::string_view port);

// The checks that need the bus, on a port the port side has opened and
// checked, on the monotonic clock; the port is closed after them. With the
// driver's `presence`, a port that vanishes during them is the port's
// failure (portUnusable), not the chip's.
int checkBus(RSCOM &port, const PortPresence *presence, LinePath path, Report &report);

// The checks on the lines, recorded when the run is traced. Whatever they
// throw ends them in order: the chip let out of reset, the port closed and the
// trace written, the reason on stderr, and busCheckFailed.
int traced(BusTrace *trace, RSCOM &lines, const std::function<int(RSCOM &)> &checks, const TraceClock &clock = {});
