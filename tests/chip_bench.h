#pragma once

// A simulated bench with its port open and a bus master on it, for tests that
// talk to the virtual chip in command writes and reply reads.

#include "i2c/i2c_master.h"
#include "sim/sim_bench.h"
#include "tests/bus_helpers.h"

#include <QString>

#include <cstdint>
#include <vector>

inline constexpr std::int32_t writeAddress = 0x22;
inline constexpr std::int32_t readAddress = 0x23;

// A bench with its port open, the chip out of reset and a master on it.
struct ChipBench {
    SimBench lines;
    I2cMaster bus{lines};
    VirtualSi4735 &chip = lines.chip();

    ChipBench() { lines.OPENCOM("COM1:9600,N,8,1"); }

    // "01 10 05; +110; 20 00 22 60 00": command writes, each one to the write
    // address, and waits in milliseconds; the chip keeps time on the bench's clock.
    void send(const QString &script)
    {
        for (const QString &step : script.split(u';', Qt::SkipEmptyParts)) {
            if (step.trimmed().startsWith(u'+')) {
                lines.DELAY(step.trimmed().mid(1).toDouble());
                continue;
            }
            bus.i2cStart();
            bus.i2cOut(writeAddress);
            for (const QString &byte : step.split(u' ', Qt::SkipEmptyParts))
                bus.i2cOut(byte.toInt(nullptr, 16));
            bus.i2cStop();
        }
    }

    std::vector<std::uint8_t> reply(std::size_t count) { return busRead(bus, readAddress, count); }
    // The script's commands, then the reply to the last one.
    std::vector<std::uint8_t> ask(const QString &script, std::size_t count)
    {
        send(script);
        return reply(count);
    }

    // The first eight bits of a command write by hand, up to the acknowledge clock.
    void clockAddressByte()
    {
        bus.i2cStart();
        clockBitsHoldingTheLast(writeAddress);
        lines.RTS(1);
        lines.DTR(0);
    }

    // A byte's eight bits by hand, from SCL low, most significant first; SCL
    // is left high on the last bit, before the acknowledge clock.
    void clockBitsHoldingTheLast(std::int32_t byte)
    {
        for (int bit = 7; bit >= 0; --bit) {
            lines.RTS(1);
            lines.DTR((byte >> bit & 1) ? 0 : 1);
            lines.RTS(0);
        }
    }
};
