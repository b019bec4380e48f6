#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

// What sysfs tells about a serial device, read without opening it: what kind
// of hardware is behind the tty, which kernel driver serves it, and how that
// driver answers a CTS read (TIOCMGET). The bus reads SDA through CTS, so the
// last of these decides whether a read gives the level of the moment.

enum class SerialKind {
    None, // no hardware behind it: a pty, a virtual terminal, or nothing sysfs knows
    NotTty, // a device sysfs lists in another class than tty, such as /dev/null in mem
    BuiltInUart, // an 8250-type UART on the machine's own buses (pnp, platform, pci)
    PlaceholderSlot, // a built-in slot the kernel reserves with no UART behind it
    UsbSerialAdapter, // ttyUSB: a USB adapter served by a usb-serial driver
    UsbAcm, // ttyACM: a USB device of the communications class
};

// How the driver answers TIOCMGET.
enum class CtsReads {
    // At the call: the UART's modem status register, or a control request to
    // the adapter (ftdi_sio's GET_MODEM_STATUS, cp210x's GET_MDMSTS).
    Direct,
    // From the status the adapter last sent on its interrupt endpoint, which
    // may be older than the last edge on the bus.
    FromLastReport,
    // A USB driver not known here: waited for as if it answered from a report,
    // which can only make the bus slower.
    Unknown,
};

struct SerialDeviceInfo {
    SerialKind kind = SerialKind::None;
    std::string driver; // "ch341-uart", "ftdi_sio", "cdc_acm", "serial" (pnp 8250) ...
    std::string vendorProduct; // "1a86:7523", USB devices only
    std::string manufacturer; // USB string descriptors, where the device has them
    std::string product;
    CtsReads ctsReads = CtsReads::Direct;
    // cdc_acm reports CTS on whatever the line does: CDC's serial-state
    // notification has no CTS bit, and its TIOCMGET sets TIOCM_CTS always.
    bool ctsAlwaysOn = false;
    // How often the host polls the adapter's interrupt endpoint for a report.
    std::optional<std::chrono::microseconds> reportInterval;
};

// The device whose number this is, looked up as /sys/dev/char/MAJOR:MINOR,
// which leads to the same directory as /sys/class/tty/NAME. A device sysfs
// does not list (a pty slave) is SerialKind::None.
SerialDeviceInfo describeSerialDevice(const std::filesystem::path &sysfs, dev_t device);

// How long a CTS read waits before asking, so that the answer is no older than
// the call; zero for a driver that reads directly.
std::chrono::microseconds freshCtsWait(const SerialDeviceInfo &device);
