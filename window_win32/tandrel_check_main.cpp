// tandrel-check.exe: the self-test of the port, the interface and the chip on
// Windows. The command line, the bus checks, --sim and --trace are the Linux
// program's; the port side is in Windows' terms: the COM ports from the
// registry and SetupAPI, and the reasons the communications API gives for a
// port that will not open.

#include "check/check_program.h"
#include "check/com_ports_win32.h"
#include "port/wide_text_win32.h"
#include "port/win32_port_lines.h"
#include "stop_request/stop_request.h"
#include "window_win32/com_port_name.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void printPortHelp(std::ostream &out)
{
    out << "\nChecks the serial port, the interface and the SI4735 behind them, one line\n"
           "per check. Without a port: a table of the machine's COM ports, from the\n"
           "registry and Device Manager's records, without opening any. With a port\n"
           "(COM1 to COM4 are the ones the window offers; any COM number is checked):\n"
           "the port, the adapter, the interface loop, the chip, its identity and the bus\n"
           "speed; the bus lines move and the chip is reset.\n";
}

// The Port check's failure: what is wrong and what to look at.
void reportRefusal(const PortName &port, const Win32PortLines::Refusal &refusal, Report &report)
{
    using Reason = Win32PortLines::Refusal::Reason;
    const std::string check = "Port";
    switch (refusal.reason) {
    case Reason::Missing:
        report.add(Verdict::Failure, check, port.name + " does not exist",
                   {"the adapter's USB plug, and Device Manager's Ports (COM & LPT) for the number it got",
                    "whether this machine has the port at all: tandrel-check without a port lists them"});
        return;
    case Reason::Held:
        report.add(Verdict::Failure, check, port.name + " is held by another program (access denied)",
                   {"the program that holds it (a second tandrel, a terminal program): end it"});
        return;
    case Reason::NotCommDevice:
        report.add(Verdict::Failure, check, port.name + " opened, but is no comm device",
                   {"the name: it must name a serial port, such as COM3"});
        return;
    case Reason::NoModemLines:
        report.add(Verdict::Failure, check, port.name + " has no modem-control lines: DTR and RTS cannot be set",
                   {"an adapter that brings out DTR (DB9 pin 4), RTS (pin 7) and CTS (pin 8)"});
        return;
    case Reason::Other:
        break;
    }
    report.add(Verdict::Failure, check, port.name + " will not open (" + systemMessage(refusal.systemError) + ")",
               {"Device Manager: the port's driver and its state"});
}

// The Adapter check: the driver behind the port, and how its line calls
// reach the lines.
LinePath checkAdapter(const PortName &port, Report &report)
{
    const std::optional<ComPort> listed = comPortNamed(comPorts(std::cerr), port.name);
    const LinePath path = linePathOf(listed);
    std::string finding = listed && !listed->driver.empty()
        ? (listed->friendlyName.empty() ? port.name : listed->friendlyName) + ", driver " + listed->driver
        : port.name + ", no device in Windows' Ports class (a virtual port)";
    finding += path == LinePath::Immediate ? ": line calls answered at once"
                                           : ": a USB adapter, one USB request per line change";
    report.add(Verdict::Pass, "Adapter", finding);
    return path;
}

// Says what is about to happen before anything touches the port, then checks
// the port and the adapter, and the bus through them.
int checkPort(const PortName &port, BusTrace *trace)
{
    announcePortCheck(std::cout, port.name);
    Report report(std::cout);
    Win32PortLines lines;
    return traced(trace, lines, [&](RSCOM &bus) {
        if (const auto refusal = lines.openDevice(wideText(port.path).c_str())) {
            reportRefusal(port, *refusal, report);
            return portUnusable;
        }
        report.add(Verdict::Pass, "Port", port.name + ", a comm device whose DTR and RTS the tool sets");
        // The driver tells when the port vanished, so that a pulled adapter is
        // the port's failure, never the chip's.
        return checkBus(bus, &lines, checkAdapter(port, report), report);
    });
}

CheckPorts::PortCheck checkOf(std::string_view argument)
{
    if (const std::optional<PortName> port = portNamed(argument))
        return [port = *port](BusTrace *trace) { return checkPort(port, trace); };
    return {};
}

}

int wmain(int argc, wchar_t *argv[])
{
    installStopRequest(StopProgramKind::Console);
    const std::vector<std::string> texts = utf8Texts({argv + 1, argv + argc});
    const std::vector<std::string_view> arguments(texts.begin(), texts.end());
    return runCheckProgram(arguments, {.form = "COMn|\\\\.\\DEVICE",
                                       .printTable = [](std::ostream &out) { printComTable(out, comPorts(out)); },
                                       .printHelp = printPortHelp,
                                       .checkOf = checkOf});
}
