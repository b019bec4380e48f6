/*
 * Moves bytes between the non-blocking socket and the emulated device. exchange first drains
 * everything readable into UsbipDevice::receive, stamped with the caller's time, and then writes
 * out whatever repliesDue returns, waiting for space whenever the socket is full.
 */
#include "testbench/usb_adapters/usbip_link.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>

namespace {

std::runtime_error socketError(const char *what)
{
    return std::runtime_error(std::string("USB/IP socket: ") + what + ": " + std::strerror(errno));
}

}

UsbipLink::UsbipLink(int socketEnd, UsbipDevice &emulated) : socket(socketEnd), device(emulated)
{
    // The existing flags are kept and only O_NONBLOCK is added, so recv returns at once when
    // nothing is waiting.
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0)
        throw socketError("making it non-blocking");
}

bool UsbipLink::exchange(std::chrono::nanoseconds now)
{
    // The open flag is held aside so the replies due by `now` still go to sendAll before a closed
    // end is reported.
    const bool open = receiveAvailable(now);
    sendAll(device.repliesDue(now));
    return open;
}

bool UsbipLink::receiveAvailable(std::chrono::nanoseconds now)
{
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        const ssize_t received = recv(socket, buffer.data(), buffer.size(), 0);
        if (received > 0) {
            device.receive(std::span(buffer.data(), static_cast<std::size_t>(received)), now);
            continue;
        }
        // A read of 0 bytes means the kernel has closed its end.
        if (received == 0)
            return false;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        // EINTR retries the read; any other error ends the exchange with an exception.
        if (errno != EINTR)
            throw socketError("reading the kernel's requests");
    }
}

// The kernel reads its end all the time, so a full socket buffer drains soon.
// No SIGPIPE when the kernel has let go: the error says so instead.
void UsbipLink::sendAll(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd writable{socket, POLLOUT, 0};
            // Blocks with no time limit until the socket can take more, then the loop sends the
            // rest.
            poll(&writable, 1, -1);
        } else if (errno != EINTR) {
            throw socketError("sending replies to the kernel");
        }
    }
}
