// tandrel.exe: the window on the serial port's own lines.

#include "port/wide_text_win32.h"
#include "port/win32_port_lines.h"
#include "stop_request/stop_request.h"
#include "window_win32/window_program.h"

int wmain(int argc, wchar_t *argv[])
{
    // The console's handler comes first, so that a stop request made during start-up is already
    // seen.
    installStopRequest(StopProgramKind::Window);
    Win32PortLines port;
    // The program's name stays first in the arguments, as runWindowProgram expects, and its exit
    // status becomes the program's.
    return runWindowProgram(utf8Texts({argv, argv + argc}),
                            {"tandrel", "The SI4735 bench window, its I2C bus on the serial port's modem-control\n"
                                        "lines: COM1 to COM4, as Windows numbers its ports.\n"},
                            port);
}
