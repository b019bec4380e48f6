#include "sim/line_trace.h"

#include <array>

namespace {

struct Signal {
    const char *name;
    char code; // the short identifier by which the dump refers to the signal
    bool BusLevels::*level;
};

constexpr std::array signals{
    Signal{"SDA", '!', &BusLevels::sda},
    Signal{"SCL", '"', &BusLevels::scl},
    Signal{"RSTB", '#', &BusLevels::rstb},
};

long long microseconds(std::chrono::nanoseconds at)
{
    return std::chrono::round<std::chrono::microseconds>(at).count();
}

}

void LineTrace::record(std::chrono::nanoseconds at, const BusLevels &levels)
{
    if (levels != changes.back().levels)
        changes.push_back({at, levels});
}

void LineTrace::writeVcd(std::ostream &out, std::chrono::nanoseconds end) const
{
    out << "$version Tandrel simulated bench $end\n"
        << "$timescale 1 us $end\n"
        << "$scope module bench $end\n";
    for (const Signal &signal : signals)
        out << "$var wire 1 " << signal.code << ' ' << signal.name << " $end\n";
    out << "$upscope $end\n"
        << "$enddefinitions $end\n";

    long long stamped = 0;
    auto stamp = [&](std::chrono::nanoseconds at) {
        if (microseconds(at + leadIn) > stamped) {
            stamped = microseconds(at + leadIn);
            out << '#' << stamped << '\n';
        }
    };
    out << "#0\n";
    const BusLevels *previous = nullptr;
    for (const Change &change : changes) {
        if (previous)
            stamp(change.at);
        for (const Signal &signal : signals)
            if (!previous || previous->*signal.level != change.levels.*signal.level)
                out << (change.levels.*signal.level ? '1' : '0') << signal.code << '\n';
        previous = &change.levels;
    }
    // The last levels hold until the end, so that a reader sees them last for a while.
    stamp(end);
}
