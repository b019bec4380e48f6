// tandrel-check: a self-test of the port, the interface and the chip, one line
// per check with its verdict and, below a failure, what to look at on the
// bench. Without a port it lists COM1 to COM4 from stat and sysfs alone; with
// one it checks the port and the adapter, then the bus through them, and with
// --trace FILE records the bus as it drove and read it.

#include "check/check_program.h"
#include "check/port_checks.h"
#include "port/port_settings.h"
#include "port/serial_port_lines.h"
#include "stop_request/stop_aware_streams.h"
#include "stop_request/stop_request.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void printPortHelp(std::ostream &out)
{
    out << "\nChecks the serial port, the interface and the SI4735 behind them, one line\n"
           "per check. Without a port: a table of COM1 to COM4, built without opening\n"
           "any device. With a port: the port, the adapter, the interface loop, the chip,\n"
           "its identity and the bus speed; the bus lines move and the chip is reset.\n"
           "\nThe port is COM1 to COM4 as the tool maps them, or a device path such as\n"
           "/dev/serial/by-id/...:\n";
    for (std::size_t index = 0; index < builtInComDevices.size(); ++index)
        out << "  COM" << index + 1 << "  " << builtInComDevices[index] << '\n';
}

// Says what is about to happen before anything touches the port, then checks
// the port and the adapter, and the bus through them.
int checkDevice(const std::string &path, BusTrace *trace)
{
    announcePortCheck(std::cout, path);
    const MachineView machine;
    Report report(std::cout);
    SerialPortLines lines(machine.port);
    return traced(trace, lines, [&](RSCOM &bus) {
        if (!checkPort(path, lines, machine, report))
            return portUnusable;
        const std::optional<LinePath> linePath = checkAdapter(path, machine, report);
        if (!linePath)
            return portUnusable;
        return checkBus(bus, &lines, *linePath, report);
    });
}

CheckPorts::PortCheck checkOf(std::string_view argument)
{
    if (const std::optional<std::string> path = comDevicePath(argument))
        return [path = *path](BusTrace *trace) { return checkDevice(path, trace); };
    return {};
}

}

int main(int argc, char *argv[])
{
    installStopRequest(StopProgramKind::Console);
    // The report waits on a full pipe only until a stop, and a report that
    // cannot be written ends the checks with 74 instead of passing unseen.
    const StopAwareStandardOutput report;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return runCheckProgram(arguments, {.form = "COM1|COM2|COM3|COM4|DEVICE-PATH",
                                       .printTable = [](std::ostream &out) { printComTable(out, MachineView{}); },
                                       .printHelp = printPortHelp,
                                       .checkOf = checkOf});
}
