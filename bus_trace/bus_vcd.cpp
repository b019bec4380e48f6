#include "bus_trace/bus_vcd.h"

#include <array>
#include <ctime>
#include <string>

namespace {

enum Signal : std::size_t { scl, sda, sdaDriven, sdaRead, rst, signalCount };

constexpr std::array<std::string_view, signalCount> signalNames{"scl", "sda", "sda_driven", "sda_read", "rst"};

constexpr char high = '1';
constexpr char low = '0';
constexpr char unknown = 'x';

// Said once for the whole trace: the interface inverts every line, so a port
// output that is on pulls its bus line low, and CTS is on while SDA is low.
char busLevel(bool lineOn)
{
    return lineOn ? low : high;
}

constexpr std::string_view signalsExplained =
    "Bus levels on the chip's side of the interface, which inverts every line; 1 is high.\n"
    "  scl         from RTS: low while RTS is on.\n"
    "  sda         SDA as the tool knows it: low while DTR pulls it low. Where DTR has\n"
    "              released it, the level CTS gave at the tool's read (CTS on: low),\n"
    "              from where the chip can have set it: the fall of SCL before the\n"
    "              clock on which it was read, or the release if that came later.\n"
    "              Released and not read: high on the tool's turn (its 1 bits, its\n"
    "              not-acknowledge, a stop, the idle bus), x on the chip's turn (the\n"
    "              acknowledge of a byte the tool writes, which only tandrel-check's\n"
    "              probe reads; sigrok and PulseView read x as low, GTKWave shows it\n"
    "              as unknown).\n"
    "  sda_driven  from DTR: low while DTR is on, the tool's own drive.\n"
    "  sda_read    from CTS: the level of each of the tool's reads (CTS on: low), held\n"
    "              until the next read; x before the first.\n"
    "  rst         from TXD: low while TXD is on (a held break), holding the chip in reset.\n"
    "Opening or closing the port releases every line. While no port is open (after one\n"
    "refused, closed, or let go when its device vanished) the tool's line calls reach\n"
    "nothing and are not shown. Times are microseconds since the record began plus 20:\n"
    "the starting levels stand alone for a lead-in of 20 us.";

// Whose turn it is to drive SDA for the next clock, as the tool's own line
// calls frame the bus. A start (SDA pulled low while SCL is high) opens the
// address frame, a stop (SDA released while SCL is high) ends the
// transaction. A frame is a byte of eight clocks, whose sender drives SDA,
// and an acknowledge on the ninth, driven by the receiver; the address byte's
// eighth bit says whether the chip sends the bytes after it.
class Turns {
public:
    void sdaChanged(bool released, bool sclHigh);
    void sclRose(bool sdaReleased);
    void sclFell();
    void reset() { frame = Frame::None; }
    bool chipsTurn() const;

private:
    enum class Frame { None, Address, Write, Read };

    Frame frame = Frame::None;
    int clocks = 0; // risen so far in this frame
    bool reading = false;
};

void Turns::sdaChanged(bool released, bool sclHigh)
{
    if (!sclHigh)
        return;
    frame = released ? Frame::None : Frame::Address;
    clocks = 0;
}

void Turns::sclRose(bool sdaReleased)
{
    if (frame == Frame::None)
        return;
    ++clocks;
    if (frame == Frame::Address && clocks == 8)
        reading = sdaReleased;
}

// The fall after the acknowledge clock begins the next byte's frame.
void Turns::sclFell()
{
    if (frame == Frame::None || clocks < 9)
        return;
    if (frame == Frame::Address)
        frame = reading ? Frame::Read : Frame::Write;
    clocks = 0;
}

bool Turns::chipsTurn() const
{
    const int nextClock = clocks + 1;
    switch (frame) {
    case Frame::None:
        return false;
    case Frame::Address:
    case Frame::Write:
        return nextClock == 9;
    case Frame::Read:
        return nextClock <= 8;
    }
    return false;
}

// The log's calls played through in order, each turned into the changes of
// the bus signals it makes.
class BusView {
public:
    explicit BusView(const LineLog &log) : calls(log.calls), outputs(log.before) {}

    std::array<VcdWriter::Signal, signalCount> start() const;
    void play(VcdWriter &vcd);

private:
    char releasedSda(std::size_t from) const;

    std::span<const LineCall> calls;
    PortOutputs outputs;
    Turns turns;
    // Since a port closed and until one opens, line calls reach no port and
    // change nothing on the bus. Before the first port event the record does
    // not say, and the calls are taken to reach it.
    bool portClosed = false;
};

std::array<VcdWriter::Signal, signalCount> BusView::start() const
{
    std::array<char, signalCount> levels{};
    levels[scl] = busLevel(outputs.rts);
    levels[sda] = outputs.dtr ? low : releasedSda(0);
    levels[sdaDriven] = busLevel(outputs.dtr);
    levels[sdaRead] = unknown;
    levels[rst] = busLevel(outputs.txd);
    std::array<VcdWriter::Signal, signalCount> dumped{};
    for (std::size_t signal = 0; signal < signalCount; ++signal)
        dumped[signal] = {signalNames[signal], levels[signal]};
    return dumped;
}

// SDA released from call `from` on, until the tool pulls it low, SCL falls
// (after which the chip may change it) or the port opens or closes: the first
// read in that stretch gives its level. Without one the pull-up holds it high
// as far as the tool knows, unless it is the chip's turn.
char BusView::releasedSda(std::size_t from) const
{
    bool sclLow = outputs.rts;
    for (const LineCall &call : calls.subspan(from)) {
        if (call.line == LineCall::Line::CTS)
            return busLevel(call.on);
        const bool sdaPulled = call.line == LineCall::Line::DTR && call.on;
        const bool sclFalls = call.line == LineCall::Line::RTS && call.on && !sclLow;
        if (sdaPulled || sclFalls || call.line == LineCall::Line::Port)
            break;
        if (call.line == LineCall::Line::RTS)
            sclLow = call.on;
    }
    return turns.chipsTurn() ? unknown : high;
}

void BusView::play(VcdWriter &vcd)
{
    for (std::size_t index = 0; index < calls.size(); ++index) {
        const LineCall &call = calls[index];
        if (portClosed && call.line != LineCall::Line::Port)
            continue;
        switch (call.line) {
        case LineCall::Line::Port:
            portClosed = !call.on;
            outputs.apply(call);
            turns.reset();
            vcd.set(scl, high, call.at);
            vcd.set(sdaDriven, high, call.at);
            vcd.set(rst, high, call.at);
            // A read after a close reached no port: the pull-up holds SDA.
            vcd.set(sda, call.on ? releasedSda(index + 1) : high, call.at);
            break;
        case LineCall::Line::DTR:
            if (call.on == outputs.dtr)
                break;
            turns.sdaChanged(!call.on, !outputs.rts);
            outputs.apply(call);
            vcd.set(sdaDriven, busLevel(call.on), call.at);
            vcd.set(sda, call.on ? low : releasedSda(index + 1), call.at);
            break;
        case LineCall::Line::RTS:
            if (call.on == outputs.rts)
                break;
            if (call.on)
                turns.sclFell();
            else
                turns.sclRose(!outputs.dtr);
            outputs.apply(call);
            vcd.set(scl, busLevel(call.on), call.at);
            if (call.on && !outputs.dtr)
                vcd.set(sda, releasedSda(index + 1), call.at);
            break;
        case LineCall::Line::TXD:
            outputs.apply(call);
            vcd.set(rst, busLevel(call.on), call.at);
            break;
        case LineCall::Line::CTS:
            vcd.set(sdaRead, busLevel(call.on), call.at);
            if (!outputs.dtr)
                vcd.set(sda, busLevel(call.on), call.at);
            break;
        }
    }
}

std::string localTime(std::chrono::system_clock::time_point at)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::array<char, 64> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S %z", std::localtime(&seconds));
    return {text.data(), length};
}

}

void writeBusVcd(const LineLog &log, std::string_view source, const VcdWriter::Sink &sink)
{
    std::string comment(source);
    comment.append("\n").append(signalsExplained);
    if (log.dropped > 0)
        comment.append("\n")
            .append(std::to_string(log.dropped))
            .append(" older line calls were dropped: the record keeps the newest ")
            .append(std::to_string(log.calls.size()))
            .append(", and the levels before them.");
    const std::string date = localTime(log.began);

    BusView view(log);
    VcdWriter vcd(sink, {.date = date, .version = "Tandrel bus trace", .comment = comment, .scope = "bus"},
                  view.start());
    view.play(vcd);
    vcd.finish(log.end);
}
