#pragma once

#include "port/rscom.h"
#include "window/window_options.h"

#include <string>
#include <vector>

// The main of the Windows window programs, tandrel.exe and tandrel-sim.exe:
// --help and --trace FILE as on Linux, then the window on the lines until it
// closes, the Windows session ends or a console event (Ctrl+C, Ctrl+Break,
// the console's closing) asks it to; the trace is written then; wmain
// installs the console's handler first (installStopRequest). `arguments`
// are the command line's, the program's name first, in UTF-8. Gives the exit
// status: 0 when the window closed, whatever closed it, 64 for a usage error or a FILE that
// cannot be created, 74 when the trace could not be written at the end.
int runWindowProgram(std::vector<std::string> arguments, const WindowProgram &program, RSCOM &lines);
