#include "sim/bus_interface.h"

void BusInterface::setFaults(const BenchFaults &newFaults, std::chrono::nanoseconds at)
{
    faults = newFaults;
    wiring = wiringWith(faults);
    virtualChip.setPresent(!faults.chipUnpowered);
    ctsHistory.clear();
    settle(at);
}

// Each fault is a change to one row of the interface, or to a wire.
BusInterface::Wiring BusInterface::wiringWith(const BenchFaults &faults)
{
    Wiring wiring;
    if (faults.sdaSclSwapped) {
        wiring.dtr.busLine = &BusLevels::scl;
        wiring.rts.busLine = &BusLevels::sda;
        wiring.cts.busLine = &BusLevels::scl;
    }
    if (faults.ctsUnconnected)
        wiring.cts.busLine = nullptr;
    if (faults.resetUnconnected)
        wiring.txd.busLine = nullptr;
    return wiring;
}

const BusInterface::Wire &BusInterface::Wiring::of(Output output) const
{
    switch (output) {
    case Output::DTR:
        return dtr;
    case Output::RTS:
        return rts;
    case Output::TXD:
        break;
    }
    return txd;
}

void BusInterface::drive(Output output, bool on, std::chrono::nanoseconds at)
{
    setOutput(wiring.of(output), on, at);
}

// A lagging CTS answers with the last level it had at the moment the lag
// reaches back to; what lies before that moment is no longer needed.
bool BusInterface::cts(std::chrono::nanoseconds at)
{
    settle(at);
    if (faults.ctsLag <= std::chrono::microseconds::zero())
        return ctsLevel();
    const auto then = at - std::chrono::nanoseconds(faults.ctsLag);
    while (ctsHistory.size() > 1 && ctsHistory[1].at <= then)
        ctsHistory.pop_front();
    return ctsHistory.front().at <= then && ctsHistory.front().on;
}

void BusInterface::release(std::chrono::nanoseconds at)
{
    for (const Wire &wire : {wiring.rts, wiring.dtr, wiring.txd})
        setOutput(wire, false, at);
}

// The chip may have let go of SDA since the last call (taken off the bench),
// so the wires are settled before the output changes: the chip must see one
// change at a time.
void BusInterface::setOutput(const Wire &wire, bool on, std::chrono::nanoseconds at)
{
    if (!wire.busLine)
        return;
    settle(at);
    master.*wire.busLine = on != wire.inverted;
    settle(at);
}

// Open drain: a wire is high only while nobody pulls it low.
BusLevels BusInterface::wires() const
{
    return {.sda = master.sda && virtualChip.releasesSda() && !faults.sdaHeldLow,
            .scl = master.scl,
            .rstb = master.rstb};
}

bool BusInterface::ctsLevel() const
{
    return wiring.cts.busLine && (wires().*wiring.cts.busLine != wiring.cts.inverted);
}

// The chip answers a falling SCL with a change of SDA, which it must see in
// turn; the wires rest once it has nothing more to say.
void BusInterface::settle(std::chrono::nanoseconds at)
{
    for (BusLevels levels = wires(); levels != seen; levels = wires()) {
        seen = levels;
        if (recording)
            trace.record(at, levels);
        virtualChip.observe(levels, at);
    }
    const bool cts = ctsLevel();
    if (faults.ctsLag > std::chrono::microseconds::zero() && (ctsHistory.empty() || ctsHistory.back().on != cts))
        ctsHistory.push_back({at, cts});
}
