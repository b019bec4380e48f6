#pragma once

#include "check/bus_checks.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// A COM port as Windows lists it: the registry's map of serial devices
// (HARDWARE\DEVICEMAP\SERIALCOMM) gives the port names, SetupAPI's Ports
// class the friendly name and the driver service of each port that belongs to
// a device there. A port of none (a virtual one) has neither.
struct ComPort {
    std::string name; // "COM3"
    std::string device; // the kernel's device, "\Device\Serial0"
    std::string friendlyName; // "USB-SERIAL CH340 (COM3)"
    std::string driver; // the service: "Serial", "FTDIBUS", "CH341SER_A64", "usbser"
};

// Every COM port of this machine, by number, then any port named otherwise
// (a virtual pair's "CNCA0"). Opens no port; a note for what could not be
// read goes to `notes`.
std::vector<ComPort> comPorts(std::ostream &notes);

// One value of the registry's map of serial devices as RegEnumValueW reads
// it: its status (ERROR_MORE_DATA for a value too long for the buffers,
// ERROR_NO_MORE_ITEMS past the last), its type, the device and the port name.
struct SerialMapValue {
    long status;
    unsigned long type;
    std::wstring device;
    std::wstring name;
};

// The ports of the map whose values `read` gives by index: a port name of any
// text is taken, a value too long to read is skipped with a note, and the
// reading ends at the first index that gives neither a value nor that.
std::vector<ComPort> portsInSerialMap(const std::function<SerialMapValue(unsigned long index)> &read,
                                      std::ostream &notes);

// The port of that name, if Windows lists it.
std::optional<ComPort> comPortNamed(const std::vector<ComPort> &ports, const std::string &name);

// COM1 to COM4, the window's ports, listed or not, and every other COM port,
// one row each, and for a port above COM4 how to give its adapter a number the
// window offers.
void printComTable(std::ostream &out, const std::vector<ComPort> &ports);

// How the port's line calls reach its lines, from its driver: the built-in
// UART's driver and a virtual port answer at once, any other is taken for a
// USB adapter, one request per line change.
LinePath linePathOf(const std::optional<ComPort> &port);
