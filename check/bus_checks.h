#pragma once

#include "check/report.h"
#include "port/port_presence.h"
#include "port/rscom.h"

#include <functional>

// Milliseconds on the clock the port's waits run on: the monotonic clock at a
// real bench, the bench's virtual clock on the simulated one.
using MillisecondClock = std::function<double()>;

// How the port's line calls reach the lines, as the Adapter check found it.
// It sets the pace the bus can keep, and so what a slow clock means.
enum class LinePath {
    Immediate, // a built-in UART, a pty or the simulated bench: a line call costs next to nothing
    UsbRequest, // a USB adapter that reads CTS directly: every line call is one USB control request
    UsbReport, // a USB adapter whose CTS reads wait for a fresh status report, or a driver not known
};

// The checks that need the bus, on a port that is already open: the interface
// loop (DTR to CTS), the chip's acknowledge, its identity and the bus speed,
// judged against what the line path allows. Each adds its line to the report,
// and they stop where the next check would mean nothing. The port is left as
// the window's shut-down leaves it: TXD off, the bus idle. The report's
// failed() tells whether any check failed.
//
// A port that vanishes during the checks (an adapter pulled) leaves its line
// calls reaching nothing, which would read as a silent chip: with the
// driver's `presence` (null for a port that cannot vanish) the check that
// finds it gone gives the Port's failure in place of its own verdict, and the
// checks stop. Gives false then: the port cannot be used.
bool runBusChecks(RSCOM &port, LinePath path, Report &report, const MillisecondClock &now,
                  const PortPresence *presence = nullptr);
