#include "testbench/usb_adapters/vhci_port.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace {

// USB_SPEED_FULL in the kernel's enum usb_device_speed.
constexpr unsigned fullSpeed = 2;
// VDEV_ST_NULL in the kernel's enum usbip_device_status: nothing attached.
constexpr unsigned freeStatus = 4;

std::string controllerFile(std::string_view name)
{
    return std::string(VhciPort::controller) + "/" + std::string(name);
}

// The kernel takes the whole line in one write() and answers with an errno.
void writeControllerFile(std::string_view name, const std::string &line, const std::string &what)
{
    const std::string path = controllerFile(name);
    const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written = file >= 0 && write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const int error = errno;
    if (file >= 0)
        close(file);
    if (!written)
        throw std::runtime_error(what + " (writing \"" + line + "\" to " + path + "): " + std::strerror(error));
}

std::string readControllerFile(std::string_view name)
{
    std::ifstream file(controllerFile(name));
    if (!file)
        throw std::runtime_error("Reading " + controllerFile(name) + ": " + std::strerror(errno)
                                 + " (is the vhci-hcd module loaded?)");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}

std::optional<unsigned> VhciPort::firstFree(std::string_view status)
{
    std::istringstream rows{std::string(status)};
    std::string row;
    while (std::getline(rows, row)) {
        std::istringstream fields(row);
        std::string hub;
        unsigned port = 0;
        unsigned state = 0;
        if (fields >> hub >> port >> state && hub == "hs" && state == freeStatus)
            return port;
    }
    return std::nullopt;
}

// devid stands for the device on a remote host, (busnum << 16) | devnum; the
// kernel only echoes it back in its requests. Bus 1, device port + 1.
VhciPort VhciPort::attach(int kernelSocket)
{
    const auto port = firstFree(readControllerFile("status"));
    if (!port)
        throw std::runtime_error("Attaching to " + std::string(controller) + ": every high-speed port is in use");
    const unsigned devid = 1u << 16 | (*port + 1);
    writeControllerFile("attach",
                        std::to_string(*port) + " " + std::to_string(kernelSocket) + " " + std::to_string(devid) + " "
                            + std::to_string(fullSpeed),
                        "Attaching at port " + std::to_string(*port));
    return VhciPort(*port);
}

void VhciPort::detach() const
{
    writeControllerFile("detach", std::to_string(port), "Detaching from port " + std::to_string(port));
}
