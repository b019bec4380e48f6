#include "sim/line_trace.h"

#include "bus_trace/vcd_writer.h"

#include <array>
#include <string_view>

namespace {

struct Wire {
    std::string_view name;
    bool BusLevels::*level;
};

constexpr std::array wires{
    Wire{"SDA", &BusLevels::sda},
    Wire{"SCL", &BusLevels::scl},
    Wire{"RSTB", &BusLevels::rstb},
};

char levelOf(bool high)
{
    return high ? '1' : '0';
}

}

void LineTrace::record(std::chrono::nanoseconds at, const BusLevels &levels)
{
    if (levels != changes.back().levels)
        changes.push_back({at, levels});
}

void LineTrace::writeVcd(std::ostream &out, std::chrono::nanoseconds end) const
{
    std::array<VcdWriter::Signal, wires.size()> dumped{};
    for (std::size_t wire = 0; wire < wires.size(); ++wire)
        dumped[wire] = {wires[wire].name, levelOf(changes.front().levels.*wires[wire].level)};
    VcdWriter vcd([&out](std::string_view text) { out << text; },
                  {.version = "Tandrel simulated bench", .scope = "bench"}, dumped);
    for (const Change &change : changes)
        for (std::size_t wire = 0; wire < wires.size(); ++wire)
            vcd.set(wire, levelOf(change.levels.*wires[wire].level), change.at);
    vcd.finish(end);
}
