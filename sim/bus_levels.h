#pragma once

// The three wires between the port's interface and the chip, true = high.
// SDA and SCL are open-drain with pull-ups: high unless someone pulls them
// low. RSTB is the chip's active-low reset input: low holds it in reset.
struct BusLevels {
    bool sda = true;
    bool scl = true;
    bool rstb = true;

    friend bool operator==(const BusLevels &, const BusLevels &) = default;
};
