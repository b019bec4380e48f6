#pragma once

#include "check/bus_checks.h"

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

// Every COM port of this machine, by number. Opens no port.
std::vector<ComPort> comPorts();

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
