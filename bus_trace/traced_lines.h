#pragma once

#include "port/port_presence.h"
#include "port/rscom.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// One call on the port's lines as the tool made it.
struct LineCall {
    enum class Line : std::uint8_t {
        Port, // OPENCOM or CLOSECOM: on if a port is open after it
        DTR, // on: the state set
        RTS,
        TXD,
        CTS, // on: the level read
    };

    std::chrono::nanoseconds at{}; // since the record began, when the driver returned
    Line line = Line::Port;
    bool on = false;
};

// Where the port's outputs stand after a run of calls. Opening and closing a
// port leave every output off, as the line driver does.
struct PortOutputs {
    bool dtr = false;
    bool rts = false;
    bool txd = false;

    void apply(const LineCall &call);
};

// What a record holds: its calls, oldest first, and what came before them.
struct LineLog {
    PortOutputs before{}; // the outputs before the first call kept
    std::span<const LineCall> calls{};
    std::size_t dropped = 0; // older calls that made way for newer ones
    std::chrono::nanoseconds end{}; // when the log was taken
    std::chrono::system_clock::time_point began{}; // the wall-clock time the record began
};

// An RSCOM in front of the program's own that records every line call with
// the time the driver returned from it, for a trace of the bus.
//
// The record must not disturb the bus it records: between a line call and
// the wait after it there is no allocation, system call or I/O, only a read
// of the clock (the monotonic clock is read without entering the kernel) and
// a store into a buffer reserved and touched at the start. A session longer
// than the buffer keeps its newest calls.
//
// A driver that tells whether its port is open (PortPresence) is followed
// whoever opened the port, so that the record shows it open from where the
// driver had it and closed where its device vanished.
class TracedLines final : public RSCOM {
public:
    // The time since the record began.
    using Clock = std::function<std::chrono::nanoseconds()>;

    // 2^21 calls of 16 bytes, 32 MiB: about 43 s of continuous bus traffic,
    // or 80 minutes of seek clicks, one a second.
    static constexpr std::size_t defaultCapacity = std::size_t{1} << 21;

    // Without a clock, the monotonic clock from now on.
    explicit TracedLines(RSCOM &traced, Clock clock = {}, std::size_t capacity = defaultCapacity);

    std::int16_t OPENCOM(const char *settings) override;
    void CLOSECOM() override;
    void DTR(std::int32_t state) override;
    void RTS(std::int32_t state) override;
    void TXD(std::int32_t state) override;
    std::int16_t CTS() override;
    void DELAY(double milliseconds) override { lines.DELAY(milliseconds); }
    void TIMEINIT() override { lines.TIMEINIT(); }

    // The record so far, valid until the next line call. Calls may go on
    // after it.
    LineLog log();

private:
    void noteCall(LineCall::Line line, bool on);
    void note(LineCall::Line line, bool on);
    void followPort();

    RSCOM &lines;
    const PortPresence *presence; // null for a driver that never lets a port go by itself
    bool portOpen = false; // as the record last noted it
    Clock now;
    std::chrono::system_clock::time_point began = std::chrono::system_clock::now();
    std::vector<LineCall> ring; // full once `noted` reaches its size, then its oldest call is at `next`
    std::size_t next = 0;
    std::size_t noted = 0;
    PortOutputs beforeOldest;
};
