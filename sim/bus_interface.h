#pragma once

#include "sim/bus_levels.h"
#include "sim/line_trace.h"
#include "sim/virtual_si4735.h"

#include <chrono>
#include <deque>
#include <ostream>

// Faults of a real bench, each one a change to the wiring between port and
// chip, so that what each looks like on the bus can be shown.
struct BenchFaults {
    bool ctsUnconnected = false; // the read-back stage never reaches CTS, which reads off
    bool sdaHeldLow = false; // a missing pull-up or a short: SDA never rises
    bool sdaSclSwapped = false; // the interface's SDA goes to the chip's SCL pin and back
    bool chipUnpowered = false; // the chip acknowledges nothing and drives nothing
    bool resetUnconnected = false; // TXD reaches nothing: the chip is never reset
    // CTS gives SDA as it was this long before the call, as an adapter does
    // that answers from the modem status it last reported.
    std::chrono::microseconds ctsLag{0};
};

// The interface between a serial port's modem lines and a virtual SI4735, as
// it stands on a bench: whatever moves the port's lines (the simulated bench,
// or an emulated UART or USB adapter whose driver is the real one) hands
// their levels to this one board, so there is one wiring and one chip.
//
// Times are on the caller's clock, counted from the bench's start, and never
// go back; the chip keeps its time on that clock. It records a trace of the
// wires and the chip's transactions unless recording is switched off.
class BusInterface {
public:
    enum class Output { DTR, RTS, TXD };

    void setFaults(const BenchFaults &faults, std::chrono::nanoseconds at);
    // On or off as the port's line is, which the interface turns into a
    // wire pulled low or released.
    void drive(Output output, bool on, std::chrono::nanoseconds at);
    // Whether CTS is on at that time, as the port would read it.
    bool cts(std::chrono::nanoseconds at);
    // The port lets go of all its lines, as at its close: SCL before SDA, so a
    // port that closes inside a transaction, SDA low, ends it with a stop
    // condition rather than a stray data bit; then the reset.
    void release(std::chrono::nanoseconds at);

    // On at first; see SimBench::setRecording.
    void setRecording(bool on)
    {
        recording = on;
        virtualChip.setListing(on);
    }
    VirtualSi4735 &chip() { return virtualChip; }
    const VirtualSi4735 &chip() const { return virtualChip; }
    // SDA, SCL and RSTB from the bench's start to the given end.
    void writeVcd(std::ostream &out, std::chrono::nanoseconds end) const { trace.writeVcd(out, end); }

private:
    // One row of the interface between port and chip. It inverts every line:
    // an output that is on pulls its wire low (for TXD the chip's active-low
    // reset), off releases it to its pull-up; CTS is on while its wire is low.
    // A port line whose wire is missing reaches nothing, or for CTS reads off.
    struct Wire {
        bool BusLevels::*busLine;
        bool inverted = true;
    };
    struct Wiring {
        Wire dtr{&BusLevels::sda};
        Wire rts{&BusLevels::scl};
        Wire txd{&BusLevels::rstb};
        Wire cts{&BusLevels::sda};

        const Wire &of(Output output) const;
    };
    static Wiring wiringWith(const BenchFaults &faults);

    void setOutput(const Wire &wire, bool on, std::chrono::nanoseconds at);
    BusLevels wires() const;
    void settle(std::chrono::nanoseconds at);
    bool ctsLevel() const;

    struct CtsChange {
        std::chrono::nanoseconds at;
        bool on;
    };

    bool recording = true;
    Wiring wiring;
    BenchFaults faults;
    std::deque<CtsChange> ctsHistory; // kept only while CTS lags
    BusLevels master; // where the port's outputs leave each wire
    BusLevels seen; // the wires as the chip and the trace last saw them
    VirtualSi4735 virtualChip;
    LineTrace trace;
};
