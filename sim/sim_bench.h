#pragma once

#include "port/rscom.h"
#include "sim/bus_levels.h"
#include "sim/i2c_transaction.h"
#include "sim/line_trace.h"
#include "sim/virtual_si4735.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A bench without hardware: an RSCOM whose lines reach a virtual SI4735
// through the same inverting interface as the real port's. It records every
// call, keeps the chip's decoded transactions and a trace of the wires (unless
// recording is switched off), and runs on a virtual clock, so a 1000 ms wait
// costs nothing.
//
// While no port is open (before the first OPENCOM, after CLOSECOM or a failed
// OPENCOM) the line calls are recorded but reach nothing: the master releases
// both bus lines and the reset, and CTS gives 0. The chip is on the bus of
// whichever port is open.
class SimBench : public RSCOM {
public:
    // Asked by OPENCOM with its settings text; 0 means the port did not open.
    using Opener = std::function<std::int16_t(std::string_view settings)>;
    // Called by DELAY with its argument, to let real time pass as well.
    using RealWait = std::function<void(double milliseconds)>;

    // A bench with four free ports: "COM1:9600,N,8,1" to "COM4:9600,N,8,1"
    // open with 1, any other text gives 0.
    static std::int16_t fourPorts(std::string_view settings);

    explicit SimBench(Opener portOpener = fourPorts) : openPort(std::move(portOpener)) {}

    // For a bench that already exists: its ports scripted anew, or unplugged.
    void setOpener(Opener portOpener) { openPort = std::move(portOpener); }
    void setRealWait(RealWait wait) { realWait = std::move(wait); }
    // On at first. Off, the bench keeps no record of calls, no trace of the
    // wires and no transactions, so that a bench running for hours does not
    // grow, while the chip answers as before. What was kept until then stays.
    void setRecording(bool on)
    {
        recording = on;
        virtualChip.setListing(on);
    }

    // Closes the open port first; after a successful open its lines are off.
    std::int16_t OPENCOM(const char *settings) override;
    void CLOSECOM() override;
    // Nonzero states count as on.
    void DTR(std::int32_t state) override;
    void RTS(std::int32_t state) override;
    void TXD(std::int32_t state) override;
    std::int16_t CTS() override;
    void DELAY(double milliseconds) override;
    void TIMEINIT() override;

    // Every call in order, e.g. "OPENCOM COM2:9600,N,8,1", "DTR 1", "CTS",
    // "DELAY 0.02", "TIMEINIT"; states as given, times in their shortest decimal.
    const std::vector<std::string> &calls() const { return record; }
    void clearCalls() { record.clear(); }
    const std::vector<I2cTransaction> &transactions() const { return virtualChip.transactions(); }
    void clearTransactions() { virtualChip.clearTransactions(); }
    double elapsedMs() const { return std::chrono::duration<double, std::milli>(now).count(); }
    bool portOpen() const { return portIsOpen; }
    VirtualSi4735 &chip() { return virtualChip; }
    // SDA, SCL and RSTB from the bench's start to now, as a value change dump.
    void writeVcd(std::ostream &out) const { trace.writeVcd(out, now); }

private:
    // One row of the interface between port and chip. It inverts every line:
    // an output that is on pulls its wire low (for TXD the chip's active-low
    // reset), off releases it to its pull-up; CTS is on while SDA is low.
    struct Wire {
        const char *portLine;
        bool BusLevels::*busLine;
        bool inverted;
    };
    static constexpr Wire dtrWire{"DTR", &BusLevels::sda, true};
    static constexpr Wire rtsWire{"RTS", &BusLevels::scl, true};
    static constexpr Wire txdWire{"TXD", &BusLevels::rstb, true};
    static constexpr Wire ctsWire{"CTS", &BusLevels::sda, true};

    void note(std::string call);
    void drive(const Wire &wire, std::int32_t state);
    void setOutput(const Wire &wire, bool on);
    void closePort();
    BusLevels wires() const;
    void settle();

    Opener openPort;
    RealWait realWait;
    bool recording = true;
    bool portIsOpen = false;
    BusLevels master; // where the port's outputs leave each wire
    BusLevels seen; // the wires as the chip and the trace last saw them
    VirtualSi4735 virtualChip;
    LineTrace trace;
    std::chrono::nanoseconds now{0};
    std::vector<std::string> record;
};
