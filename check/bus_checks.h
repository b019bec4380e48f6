#pragma once

#include "check/report.h"
#include "port/rscom.h"

#include <functional>

// Milliseconds on the clock the port's waits run on: the monotonic clock at a
// real bench, the bench's virtual clock on the simulated one.
using MillisecondClock = std::function<double()>;

// The checks that need the bus, on a port that is already open: the interface
// loop (DTR to CTS), the chip's acknowledge, its identity and the bus speed.
// Each adds its line to the report, and they stop where the next check would
// mean nothing. The port is left as the window's shut-down leaves it: TXD
// off, the bus idle. The report's failed() tells whether any check failed.
void runBusChecks(RSCOM &port, Report &report, const MillisecondClock &now);
