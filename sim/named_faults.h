#pragma once

#include "sim/bus_interface.h"

#include <array>
#include <chrono>
#include <optional>
#include <string_view>

// The bench faults by the names a user or a test harness gives them, with
// what each does to the wiring, in words.
struct NamedFault {
    std::string_view name;
    std::string_view wiring;
    BenchFaults faults;
};

inline constexpr std::array<NamedFault, 6> namedFaults{{
    {"cts-unconnected", "the read-back stage never reaches CTS", {.ctsUnconnected = true}},
    {"sda-held-low", "a missing pull-up or a short holds SDA low", {.sdaHeldLow = true}},
    {"sda-scl-swapped", "SDA and SCL crossed between interface and chip", {.sdaSclSwapped = true}},
    {"chip-unpowered", "the chip has no supply", {.chipUnpowered = true}},
    {"reset-unconnected", "TXD does not reach the chip's reset", {.resetUnconnected = true}},
    {"cts-lag", "CTS gives SDA as it was 4 ms before", {.ctsLag = std::chrono::milliseconds(4)}},
}};

// The faults of that name; none for a name not in the table.
inline std::optional<BenchFaults> faultNamed(std::string_view name)
{
    for (const NamedFault &fault : namedFaults)
        if (fault.name == name)
            return fault.faults;
    return std::nullopt;
}
