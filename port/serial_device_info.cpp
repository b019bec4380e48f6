#include "port/serial_device_info.h"

#include <array>
#include <charconv>
#include <fstream>
#include <string_view>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// How each USB serial driver answers TIOCMGET, as read in the kernel's sources:
// - ch341.c (driver "ch341-uart"): ch341_tiocmget returns priv->msr, which only
//   ch341_update_status sets, from the report the interrupt-in URB brings;
// - pl2303.c: pl2303_tiocmget returns priv->line_status, set by
//   pl2303_update_line_status from the interrupt callback;
// - ark3116.c: ark3116_tiocmget returns priv->msr, kept the same way;
// - cdc-acm.c: acm_tty_tiocmget answers from acm->ctrlin, the last serial-state
//   notification, and sets TIOCM_CTS unconditionally;
// - ftdi_sio.c: ftdi_tiocmget sends GET_MODEM_STATUS and waits for the answer;
// - cp210x.c: cp210x_tiocmget reads CP210X_GET_MDMSTS with a control request.
// 8250 UARTs read their modem status register (serial8250_get_mctrl).
struct DriverCts {
    std::string_view driver;
    CtsReads reads;
};
constexpr std::array usbDrivers{
    DriverCts{"ftdi_sio", CtsReads::Direct},
    DriverCts{"cp210x", CtsReads::Direct},
    DriverCts{"ch341-uart", CtsReads::FromLastReport},
    DriverCts{"pl2303", CtsReads::FromLastReport},
    DriverCts{"ark3116", CtsReads::FromLastReport},
    DriverCts{"cdc_acm", CtsReads::FromLastReport},
};

CtsReads usbCtsReads(std::string_view driver)
{
    for (const DriverCts &known : usbDrivers) {
        if (known.driver == driver)
            return known.reads;
    }
    return CtsReads::Unknown;
}

// The first line of a sysfs attribute; empty when the file is absent.
std::string attribute(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The last part of where a sysfs link leads: "usb-serial" for a subsystem link,
// "ch341-uart" for a driver link; empty when there is no link.
std::string linkName(const fs::path &link)
{
    std::error_code error;
    return fs::read_symlink(link, error).filename().string();
}

// The device behind a tty. Kernels with the serial-base bus put a port device
// and a controller device between a built-in UART's tty and the device that
// carries the driver (pnp's "serial", platform's "serial8250"): step over them.
std::optional<fs::path> hardwareOf(const fs::path &tty)
{
    std::error_code error;
    fs::path device = fs::canonical(tty / "device", error);
    if (error)
        return std::nullopt;
    while (linkName(device / "subsystem") == "serial-base")
        device = device.parent_path();
    return device;
}

SerialKind kindOf(const fs::path &tty, const fs::path &hardware)
{
    const std::string subsystem = linkName(hardware / "subsystem");
    if (subsystem == "usb-serial")
        return SerialKind::UsbSerialAdapter;
    if (subsystem == "usb")
        return SerialKind::UsbAcm;
    // serial_core's "type" names the UART found in the slot; 0 (PORT_UNKNOWN)
    // means none was.
    return attribute(tty / "type") == "0" ? SerialKind::PlaceholderSlot : SerialKind::BuiltInUart;
}

// "1ms" or "125us", as the kernel shows an endpoint's interval: bInterval
// already decoded for the bus speed (frames at full speed, a power of two of
// microframes at high speed), which the raw bInterval file is not.
std::optional<std::chrono::microseconds> parseInterval(std::string_view text)
{
    unsigned count = 0;
    const char *end = text.data() + text.size();
    const auto [unit, error] = std::from_chars(text.data(), end, count);
    if (error != std::errc{})
        return std::nullopt;
    const std::string_view unitName(unit, static_cast<std::size_t>(end - unit));
    if (unitName == "ms")
        return std::chrono::milliseconds(count);
    if (unitName == "us")
        return std::chrono::microseconds(count);
    return std::nullopt;
}

// The interval of the USB interface's interrupt-in endpoint (its ep_XX
// directories), on which a report-based adapter sends its line status.
std::optional<std::chrono::microseconds> reportIntervalOf(const fs::path &interface)
{
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(interface, error)) {
        const fs::path &endpoint = entry.path();
        if (endpoint.filename().string().starts_with("ep_") && attribute(endpoint / "type") == "Interrupt"
            && attribute(endpoint / "direction") == "in")
            return parseInterval(attribute(endpoint / "interval"));
    }
    return std::nullopt;
}

// A ttyUSB device sits below its USB interface, a ttyACM device is the
// interface; the USB device is the interface's parent either way.
void readUsbFacts(const fs::path &interface, SerialDeviceInfo &info)
{
    const fs::path usbDevice = interface.parent_path();
    info.vendorProduct = attribute(usbDevice / "idVendor") + ":" + attribute(usbDevice / "idProduct");
    info.manufacturer = attribute(usbDevice / "manufacturer");
    info.product = attribute(usbDevice / "product");
    info.ctsReads = usbCtsReads(info.driver);
    info.ctsAlwaysOn = info.driver == "cdc_acm";
    info.reportInterval = reportIntervalOf(interface);
}

}

SerialDeviceInfo describeSerialDevice(const fs::path &sysfs, dev_t device)
{
    const fs::path tty = sysfs / "dev" / "char"
        / (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    SerialDeviceInfo info;
    const std::string deviceClass = linkName(tty / "subsystem");
    if (!deviceClass.empty() && deviceClass != "tty")
        info.kind = SerialKind::NotTty;
    const auto hardware = hardwareOf(tty);
    if (info.kind == SerialKind::NotTty || !hardware)
        return info;

    info.kind = kindOf(tty, *hardware);
    info.driver = linkName(*hardware / "driver");
    if (info.kind == SerialKind::UsbSerialAdapter)
        readUsbFacts(hardware->parent_path(), info);
    else if (info.kind == SerialKind::UsbAcm)
        readUsbFacts(*hardware, info);
    return info;
}

// The host polls an interrupt endpoint at least once per interval (host
// controllers round the interval down to a power of two, as xHCI's
// xhci_parse_frame_interval does), and the adapter answers a poll with the
// report it has ready. A level that changes just after a poll is in the next
// report at the latest, unless that report was already made before the
// change: then it is in the one after, two intervals on. The margin covers the
// 1 ms frame in which the poll falls and the host controller's interrupt that
// runs the driver's callback, which stores the new status.
std::chrono::microseconds freshCtsWait(const SerialDeviceInfo &device)
{
    // A full-speed interrupt endpoint asks for at most 255 frames of 1 ms, and
    // these adapters are full-speed devices; the wait is never shorter than
    // the adapter's reports need, only slower.
    constexpr std::chrono::microseconds longestFullSpeedInterval = 255ms;
    constexpr std::chrono::microseconds deliveryMargin = 2ms;
    if (device.ctsReads == CtsReads::Direct)
        return 0us;
    return 2 * device.reportInterval.value_or(longestFullSpeedInterval) + deliveryMargin;
}
