#pragma once

#include "port/rscom.h"

#include <functional>

// The tool's window in the Windows API, made from the layout table as the Qt
// window is, and bound to the same port selection and tuner: start-up opens
// COM2, else COM1, before the window is first shown; a click on a port button
// opens its port, the chosen one too; closing the window, or the end of the
// Windows session, lets the chip out of reset (TXD off) and closes the port.
// Port messages are message boxes titled "Tandrel" with an OK button and no
// icon.
//
// `ended` runs once the port is let go, whichever way the program ends, and
// gives the program's exit status: at the end of a session Windows may end
// the process as soon as the window has answered, so what the program does
// last is done there. Runs until the window is closed.
int runToolWindow(RSCOM &port, std::function<int()> ended);
