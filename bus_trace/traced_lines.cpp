#include "bus_trace/traced_lines.h"

#include <algorithm>
#include <utility>

void PortOutputs::apply(const LineCall &call)
{
    switch (call.line) {
    case LineCall::Line::Port:
        *this = {};
        break;
    case LineCall::Line::DTR:
        dtr = call.on;
        break;
    case LineCall::Line::RTS:
        rts = call.on;
        break;
    case LineCall::Line::TXD:
        txd = call.on;
        break;
    case LineCall::Line::CTS:
        break;
    }
}

namespace {

TracedLines::Clock monotonicFromNow()
{
    return [start = std::chrono::steady_clock::now()] { return std::chrono::steady_clock::now() - start; };
}

}

// The buffer is filled with zeros here, so that its pages are in memory
// before the first call: a page first touched during a call would cost a
// trip into the kernel.
TracedLines::TracedLines(RSCOM &traced, Clock clock, std::size_t capacity)
    : lines(traced), presence(dynamic_cast<const PortPresence *>(&traced)),
      now(clock ? std::move(clock) : monotonicFromNow()), ring(std::max<std::size_t>(capacity, 1))
{
    followPort();
}

std::int16_t TracedLines::OPENCOM(const char *settings)
{
    const std::int16_t opened = lines.OPENCOM(settings);
    portOpen = opened != 0;
    note(LineCall::Line::Port, portOpen);
    return opened;
}

void TracedLines::CLOSECOM()
{
    lines.CLOSECOM();
    portOpen = false;
    note(LineCall::Line::Port, false);
}

void TracedLines::DTR(std::int32_t state)
{
    followPort();
    lines.DTR(state);
    noteCall(LineCall::Line::DTR, state != 0);
}

void TracedLines::RTS(std::int32_t state)
{
    followPort();
    lines.RTS(state);
    noteCall(LineCall::Line::RTS, state != 0);
}

void TracedLines::TXD(std::int32_t state)
{
    followPort();
    lines.TXD(state);
    noteCall(LineCall::Line::TXD, state != 0);
}

std::int16_t TracedLines::CTS()
{
    followPort();
    const std::int16_t level = lines.CTS();
    noteCall(LineCall::Line::CTS, level != 0);
    return level;
}

// The driver's word on its port goes before the record's own. A port opened
// on the driver itself, before the record began or past it (tandrel-ctl and
// tandrel-check open theirs so, to hear why one is refused), is noted open
// before the first call that finds it so; one let go when its device vanished
// is noted closed in place of the call that found it gone.
void TracedLines::followPort()
{
    if (presence && presence->portOpen() != portOpen) {
        portOpen = !portOpen;
        note(LineCall::Line::Port, portOpen);
    }
}

// A call that found the port gone reached no line, whatever it asked: the
// record shows the port closed in its place, so that a dump never draws an
// edge or a read that the adapter never made.
void TracedLines::noteCall(LineCall::Line line, bool on)
{
    if (presence && portOpen && !presence->portOpen())
        followPort();
    else
        note(line, on);
}

// The call that makes way for this one still leaves its mark on the outputs.
void TracedLines::note(LineCall::Line line, bool on)
{
    LineCall &slot = ring[next];
    if (noted >= ring.size())
        beforeOldest.apply(slot);
    slot = {now(), line, on};
    next = next + 1 == ring.size() ? 0 : next + 1;
    ++noted;
}

// Once the buffer is full the oldest call is turned to its front, where
// `next` then points, so later calls go on replacing the oldest.
LineLog TracedLines::log()
{
    const bool full = noted >= ring.size();
    if (full) {
        std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(next), ring.end());
        next = 0;
    }
    return {.before = beforeOldest,
            .calls = std::span(ring).first(full ? ring.size() : noted),
            .dropped = full ? noted - ring.size() : 0,
            .end = now(),
            .began = began};
}
