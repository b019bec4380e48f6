// tandrel-ctl.exe: the receiver from a console and from scripts on Windows.
// The commands, their results and --sim are the Linux program's; the port is
// any COM number, named as Windows names it, or a device path.

#include "port/printable_text.h"
#include "port/wide_text_win32.h"
#include "port/win32_port_lines.h"
#include "receiver_cli/ctl_program.h"
#include "stop_request/stop_request.h"
#include "window_win32/com_port_name.h"

#include <cstdio>
#include <io.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Why a port cannot carry the bus, in the communications API's terms.
std::string refusalText(const Win32PortLines::Refusal &refusal)
{
    using Reason = Win32PortLines::Refusal::Reason;
    switch (refusal.reason) {
    case Reason::Missing:
        return "it does not exist";
    case Reason::Held:
        return "another program holds it (access denied)";
    case Reason::NotCommDevice:
        return "it is no comm device";
    case Reason::NoModemLines:
        return "it has no modem-control lines: DTR and RTS cannot be set";
    case Reason::Other:
        break;
    }
    return "it will not open (" + systemMessage(refusal.systemError) + ")";
}

int onDevice(const std::string &device, const CtlPorts::LinesWork &work, std::ostream &errors)
{
    Win32PortLines lines;
    if (const auto refusal = lines.openDevice(wideText(device).c_str())) {
        errors << "tandrel-ctl: cannot use " << printableText(portNamed(device).value_or(PortName{device, device}).name)
               << ": "
               << refusalText(*refusal) << '\n';
        return portCannotBeUsed;
    }
    return work(lines);
}

std::optional<std::string> devicePathOf(std::string_view argument)
{
    if (const std::optional<PortName> port = portNamed(argument))
        return port->path;
    return std::nullopt;
}

bool isConsole(std::FILE *stream)
{
    return _isatty(_fileno(stream)) != 0;
}

}

int wmain(int argc, wchar_t *argv[])
{
    installStopRequest(StopProgramKind::Console);
    const std::vector<std::string> texts = utf8Texts({argv + 1, argv + argc});
    const std::vector<std::string_view> arguments(texts.begin(), texts.end());
    const CtlPorts ports{.form = "COMn|\\\\.\\DEVICE",
                         .portHelp = "The port is any COM number (com3 is COM3), or a device path.",
                         .deviceOf = devicePathOf,
                         .onPort = onDevice};
    return ctlMain(arguments, ports, {.in = isConsole(stdin), .out = isConsole(stdout)});
}
