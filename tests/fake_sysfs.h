#pragma once

#include <QMetaType>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <utility>

// A sysfs tree in a test's own directory, laid out as the kernel lays out what
// a serial device's description reads: /sys/dev/char/MAJOR:MINOR and
// /sys/class/tty/NAME lead to the tty's directory, whose "device" link leads
// to the hardware with its subsystem and driver links, and a USB adapter's
// interface holds its endpoints. Giving a tty the number of a pty lets the
// pty stand in for that hardware.
class FakeSysfs {
public:
    explicit FakeSysfs(std::filesystem::path tree) : root(std::move(tree)) {}

    // An 8250 UART on the pnp bus, as kernels before the serial-base bus show
    // it; serial_core's type 4 is a 16550A, 0 an empty slot.
    void addBuiltInUart(const std::string &name, dev_t number, const std::string &type = "4")
    {
        const auto tty = addTty(device("devices/pnp0/" + name, "pnp", "serial"), name, number);
        write(tty / "type", type);
    }

    // The same UART with the serial-base bus's controller and port devices
    // between the tty and the pnp device, as newer kernels show it.
    void addBuiltInUartOnSerialBase(const std::string &name, dev_t number)
    {
        const std::string pnp = "devices/pnp0/" + name;
        device(pnp, "pnp", "serial");
        device(pnp + "/00:00:0", "serial-base", "ctrl");
        const auto tty = addTty(device(pnp + "/00:00:0/00:00:0.0", "serial-base", "port"), name, number);
        write(tty / "type", "4");
    }

    // A slot the kernel keeps on the platform bus with no UART behind it.
    void addPlaceholderSlot(const std::string &name, dev_t number)
    {
        const auto tty = addTty(device("devices/platform/serial8250/" + name, "platform", "serial8250"), name, number);
        write(tty / "type", "0");
    }

    // A ttyUSB adapter: the USB device with its ids and strings, its interface
    // with a bulk endpoint and, unless interval is empty, an interrupt-in
    // endpoint, and the usb-serial port below the interface.
    void addUsbSerial(const std::string &name, dev_t number, const std::string &driver, const std::string &interval)
    {
        const auto interface = addUsbInterface(name, driver, interval);
        addTty(device((interface / name).string(), "usb-serial", driver), name, number);
    }

    // A ttyACM device: the tty sits right below the interface that carries
    // the notification endpoint.
    void addUsbAcm(const std::string &name, dev_t number, const std::string &interval)
    {
        addTty(addUsbInterface(name, "cdc_acm", interval), name, number);
    }

    // A character device of another class, as /dev/null is in mem.
    void addOtherClass(dev_t number, const std::string &deviceClass)
    {
        const auto node = root / "devices/virtual" / deviceClass / std::to_string(minor(number));
        std::filesystem::create_directories(node);
        link(node / "subsystem", root / "class" / deviceClass);
        link(charDevice(number), node);
    }

    const std::filesystem::path root;

private:
    std::filesystem::path addUsbInterface(const std::string &name, const std::string &driver,
                                          const std::string &interval)
    {
        const std::string usbDevice = "devices/usb1/1-" + name;
        write(root / usbDevice / "idVendor", "1a86");
        write(root / usbDevice / "idProduct", "7523");
        write(root / usbDevice / "product", "USB2.0-Serial");
        const auto interface = device(usbDevice + "/1-" + name + ":1.0", "usb", driver);
        addEndpoint(interface / "ep_82", "Bulk", "in", "0ms");
        if (!interval.empty())
            addEndpoint(interface / "ep_81", "Interrupt", "in", interval);
        return interface;
    }

    void addEndpoint(const std::filesystem::path &endpoint, const std::string &type, const std::string &direction,
                     const std::string &interval)
    {
        write(endpoint / "type", type);
        write(endpoint / "direction", direction);
        write(endpoint / "interval", interval);
    }

    std::filesystem::path device(const std::string &path, const std::string &subsystem, const std::string &driver)
    {
        const auto directory = root / path;
        std::filesystem::create_directories(directory);
        link(directory / "subsystem", root / "bus" / subsystem);
        link(directory / "driver", root / "bus" / subsystem / "drivers" / driver);
        return directory;
    }

    std::filesystem::path addTty(const std::filesystem::path &hardware, const std::string &name, dev_t number)
    {
        const auto tty = hardware / "tty" / name;
        std::filesystem::create_directories(tty);
        link(tty / "device", hardware);
        link(tty / "subsystem", root / "class" / "tty");
        link(root / "class" / "tty" / name, tty);
        link(charDevice(number), tty);
        return tty;
    }

    std::filesystem::path charDevice(dev_t number) const
    {
        return root / "dev" / "char" / (std::to_string(major(number)) + ":" + std::to_string(minor(number)));
    }

    static void write(const std::filesystem::path &file, const std::string &text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text << '\n';
    }

    static void link(const std::filesystem::path &at, const std::filesystem::path &target)
    {
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::create_symlink(target, at);
    }
};

// The hardware a test puts behind a pty's device number, as a column of a
// data-driven test.
using FakeHardware = std::function<void(FakeSysfs &, dev_t)>;
Q_DECLARE_METATYPE(FakeHardware)
