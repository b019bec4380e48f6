#pragma once

#include <optional>
#include <string>
#include <string_view>

// A port of the kernel's virtual host controller (vhci_hcd, USB/IP's client
// side), at which a device served over a stream socket appears as if plugged
// into the root hub. Full- and low-speed devices go to its high-speed hub.
class VhciPort {
public:
    static constexpr std::string_view controller = "/sys/devices/platform/vhci_hcd.0";

    // The first free port of the high-speed hub in the controller's status
    // text: "hub port sta spd dev sockfd local_busid" rows, a free port's
    // status being 004 (VDEV_ST_NULL); none when every port is in use.
    static std::optional<unsigned> firstFree(std::string_view status);

    // Attaches the kernel's end of a socket pair at the first free port, as
    // a full-speed device; the kernel keeps its own reference to that end.
    // Throws std::runtime_error, saying what failed.
    static VhciPort attach(int kernelSocket);

    // Unplugs the device as a pulled cable does: the kernel shuts the socket
    // down and its drivers let go of the device. Throws as attach does.
    void detach() const;

    unsigned number() const { return port; }

private:
    explicit VhciPort(unsigned number) : port(number) {}

    unsigned port;
};
