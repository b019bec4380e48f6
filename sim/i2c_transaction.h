#pragma once

#include <cstdint>
#include <vector>

// One transaction as an observer of the bus decodes it, from its start
// condition to the stop condition that ends it (or to a repeated start or a
// reset of the chip, which end it without one).
struct I2cTransaction {
    std::uint8_t address = 0; // 7-bit
    bool read = false;
    bool addressAcked = false;
    std::vector<std::uint8_t> bytes; // after the address byte
    // Per byte: for a write the slave's ACK, for a read the master's ACK
    // (true) or NAK (false).
    std::vector<bool> acks;
    bool stopped = false; // ended by a stop condition

    friend bool operator==(const I2cTransaction &, const I2cTransaction &) = default;
};
