#pragma once

#include "sim/bus_levels.h"

#include <chrono>
#include <ostream>
#include <vector>

// The levels of the wires over time, kept as the list of their changes and
// written out as a value change dump, which waveform viewers and logic
// analyser software read.
class LineTrace {
public:
    // Levels equal to the last recorded ones are no change and are dropped.
    void record(std::chrono::nanoseconds at, const BusLevels &levels);
    // SDA, SCL and RSTB from time zero to `end`, with the dump's lead-in (see
    // VcdWriter); the chip's answer to a falling SCL shares that edge's time
    // stamp.
    void writeVcd(std::ostream &out, std::chrono::nanoseconds end) const;

private:
    struct Change {
        std::chrono::nanoseconds at{};
        BusLevels levels;
    };

    std::vector<Change> changes = std::vector<Change>(1); // the bus idle, from time 0
};
