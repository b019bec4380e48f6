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
    // Times go out in whole microseconds, fine enough for bus steps 20 us
    // apart; the chip's answer to a falling SCL shares that edge's time stamp.
    // The dump opens with a lead-in of the starting levels, as a logic
    // analyser keeps samples from before its trigger, so that a change at
    // time zero still shows as an edge: every time in it is the recorded
    // time plus the lead-in.
    void writeVcd(std::ostream &out, std::chrono::nanoseconds end) const;

    static constexpr std::chrono::microseconds leadIn{20};

private:
    struct Change {
        std::chrono::nanoseconds at{};
        BusLevels levels;
    };

    std::vector<Change> changes = std::vector<Change>(1); // the bus idle, from time 0
};
