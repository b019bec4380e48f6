// The tool: the window on the serial port's own lines.

#include "port/native_port_lines.h"
#include "stop_request/stop_request.h"
#include "window/window_program.h"

int main(int argc, char *argv[])
{
    // The handlers go in before anything else, so a signal during start-up is only noted and is
    // acted on later.
    installStopRequest(StopProgramKind::Window);
    NativePortLines port;
    // The summary is --help's paragraph, each line ending in a newline.
    return runWindowProgram(argc, argv,
                            {"tandrel", "The SI4735 bench window, its I2C bus on the serial port's modem-control\n"
                                        "lines: COM1 to COM4 are /dev/ttyS0, /dev/ttyS1, /dev/ttyUSB0, /dev/ttyUSB1.\n"},
                            port);
}
