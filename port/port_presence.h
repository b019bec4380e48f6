#pragma once

// A line driver that lets its port go by itself, when the device behind it
// has vanished (an adapter pulled), says whether a port is still open, so that
// a recorder in front of it can note the moment the port went.
class PortPresence {
public:
    virtual ~PortPresence() = default;
    // A plain read of the driver's own state: no system call.
    virtual bool portOpen() const = 0;
};
