// tandrel-ctl: the receiver from a terminal and from scripts. It tunes, seeks
// and scans, and reads what the chip reports (signal strength, SNR, stereo,
// RDS), one line a result, as text or as JSON; on a port COM1 to COM4 or a
// device path, or on the simulated bench.

#include "port/port_settings.h"
#include "port/printable_text.h"
#include "port/serial_port_lines.h"
#include "receiver_cli/ctl_program.h"
#include "stop_request/stop_request.h"

#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// The line driver refuses what cannot carry the bus, a console among them,
// before any line moves.
int onDevice(const std::string &device, const CtlPorts::LinesWork &work, std::ostream &errors)
{
    SerialPortLines lines;
    if (const std::optional<PortRefusal> refusal = lines.openDevice(device)) {
        errors << "tandrel-ctl: cannot use " << printableText(device) << ": " << describe(*refusal) << '\n';
        return portCannotBeUsed;
    }
    return work(lines);
}

}

int main(int argc, char *argv[])
{
    installStopRequest(StopProgramKind::Console);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const CtlPorts ports{.form = "COM1|COM2|COM3|COM4|DEVICE-PATH",
                         .deviceOf = comDevicePath,
                         .onPort = onDevice};
    return ctlMain(arguments, ports, {.in = isatty(STDIN_FILENO) == 1, .out = isatty(STDOUT_FILENO) == 1});
}
