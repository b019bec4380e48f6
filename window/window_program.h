#pragma once

#include "port/rscom.h"
#include "window/window_options.h"

// The main of the Qt window programs, tandrel and tandrel-sim: --help and
// --trace FILE beside the options every Qt program takes, then the window on
// the lines until it closes. SIGINT, SIGTERM and SIGHUP close the window as
// the user does, at any moment, and the trace is written whole after them;
// main installs their handlers first (installStopRequest). Gives the exit
// status: 0 when the window closed, by the user or a signal, 64 (EX_USAGE)
// for a usage error or a FILE that cannot be created, 74 when the trace
// could not be written at the end.
int runWindowProgram(int argc, char *argv[], const WindowProgram &program, RSCOM &lines);
