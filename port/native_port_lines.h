#pragma once

// The machine's own serial port, for the tool to drive the bus through: the
// communications API on Windows, termios and ioctls everywhere else.
#ifdef _WIN32
#include "port/win32_port_lines.h"
using NativePortLines = Win32PortLines;
#else
#include "port/serial_port_lines.h"
using NativePortLines = SerialPortLines;
#endif
