#pragma once

#include "testbench/usb_adapters/usbip_device.h"

#include <chrono>
#include <span>

// The device's end of the USB/IP connection: a stream socket whose other end
// the kernel's virtual host controller holds. The socket is made
// non-blocking; it stays the caller's to close.
class UsbipLink {
public:
    UsbipLink(int socket, UsbipDevice &device);

    // Takes in all that the kernel has sent by `now`, then sends every reply
    // due by then. False once the kernel has closed its end. A failed read or
    // write throws std::runtime_error.
    bool exchange(std::chrono::nanoseconds now);

private:
    bool receiveAvailable(std::chrono::nanoseconds now);
    void sendAll(std::span<const std::uint8_t> bytes);

    int socket;
    UsbipDevice &device;
};
