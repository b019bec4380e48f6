#pragma once

#include "port/rscom.h"
#include "sim/bus_interface.h"
#include "sim/i2c_transaction.h"
#include "sim/virtual_si4735.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A bench without hardware: an RSCOM whose lines reach a virtual SI4735
// through the same inverting interface (BusInterface) as the real port's. It records every
// call, keeps the chip's decoded transactions and a trace of the wires (unless
// recording is switched off), and runs on a virtual clock, so a 1000 ms wait
// costs nothing; the chip keeps its time on that clock.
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
    // From now on the bench's clock also keeps pace with the monotonic clock,
    // so time passes for the chip between calls too, while a window stands
    // idle, as it does at a real bench. DELAY should then wait for real.
    void followRealTime() { realStart = std::chrono::steady_clock::now() - now; }
    void setFaults(const BenchFaults &faults) { board.setFaults(faults, now); }
    // On at first. Off, the bench keeps no record of calls, no trace of the
    // wires and no transactions, so that a bench running for hours does not
    // grow, while the chip answers as before. What was kept until then stays.
    void setRecording(bool on)
    {
        recording = on;
        board.setRecording(on);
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
    const std::vector<I2cTransaction> &transactions() const { return board.chip().transactions(); }
    void clearTransactions() { board.chip().clearTransactions(); }
    double elapsedMs() const { return std::chrono::duration<double, std::milli>(now).count(); }
    std::chrono::nanoseconds elapsed() const { return now; }
    bool portOpen() const { return portIsOpen; }
    VirtualSi4735 &chip() { return board.chip(); }
    // SDA, SCL and RSTB from the bench's start to now, as a value change dump.
    void writeVcd(std::ostream &out) const { board.writeVcd(out, now); }

private:
    void note(std::string call);
    void catchUpWithRealTime();
    void drive(BusInterface::Output output, const char *name, std::int32_t state);
    void closePort();

    Opener openPort;
    RealWait realWait;
    bool recording = true;
    bool portIsOpen = false;
    std::optional<std::chrono::steady_clock::time_point> realStart;
    BusInterface board;
    std::chrono::nanoseconds now{0};
    std::vector<std::string> record;
};
