#pragma once

#include "sim/bus_interface.h"

#include <string>
#include <string_view>
#include <vector>

// One port of the bench as TANDREL_BENCH names it: the device through which a
// program reaches the virtual chip, and how the interface to it is wired.
struct BenchPortConfig {
    std::string path;
    BenchFaults faults; // none: soundly wired
};

// TANDREL_BENCH read into its ports, or why it cannot be.
struct BenchConfig {
    std::vector<BenchPortConfig> ports;
    std::string error; // empty when the text was sound
};

// "PATH[=FAULT][,PATH[=FAULT]...]", the faults named as tandrel-check --sim
// takes them. Anything else is an error, never a soundly wired bench.
BenchConfig parseBenchConfig(std::string_view text);
