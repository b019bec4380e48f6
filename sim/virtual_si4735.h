#pragma once

#include "sim/bus_levels.h"
#include "sim/i2c_transaction.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

enum class Band { FM, AM };

// A virtual SI4735 at bus address 0x11, built like a protocol decoder: it
// follows the wires one change at a time, finds start and stop conditions and
// bytes as a real slave does (sampling SDA as SCL rises, changing its own SDA
// output only right after SCL falls), and records every transaction it sees,
// whichever slave it was meant for.
//
// Seeing is one thing, taking part another: only a chip that is present and
// out of reset acknowledges, answers reads and carries out commands. An absent
// chip, or one held in reset, never drives SDA, so reads from it give 0xFF.
class VirtualSi4735 {
public:
    static constexpr std::uint8_t busAddress = 0x11;

    // Follows the wires after a change of one of them. Two at once cannot be
    // told apart: a start differs from a data bit only in which line moved first.
    void observe(const BusLevels &levels);
    // False while the chip pulls SDA low.
    bool releasesSda() const { return sdaReleased; }

    // A transaction is listed once it has ended. One that ends before its
    // address byte is whole carries nothing and is not listed: a stop
    // condition given on an idle bus, as a power-up does, makes such a one.
    const std::vector<I2cTransaction> &transactions() const { return decoded; }
    void clearTransactions() { decoded.clear(); }
    // A chip that does not list still decodes, answers and carries out
    // commands, but keeps no transaction once it has ended.
    void setListing(bool listing) { lists = listing; }

    // An absent chip lets go of SDA at once and stays silent until it is back.
    void setPresent(bool present);
    // A chip that does not acknowledge still takes bytes and carries out commands.
    void setAcknowledging(bool acknowledging) { acknowledges = acknowledging; }
    // Where a seek finds a station, in the band's units (FM 10 kHz, AM kHz);
    // frequencies outside the band are never found.
    void setStations(Band band, std::vector<std::uint16_t> frequencies);

    bool inReset() const { return !levels.rstb; }
    std::optional<Band> poweredUpFor() const { return receiver.band; }
    // 0 while powered down.
    std::uint16_t frequency() const { return receiver.frequency; }
    int volume() const { return receiver.volume; }

private:
    using Reply = std::vector<std::uint8_t>;
    using Arguments = std::span<const std::uint8_t>;

    // Where the decoder stands. A frame is a byte and its acknowledge clock.
    enum class State { WaitForStart, AddressFrame, WriteFrame, ReadFrame, WaitForStop };

    // What a reset throws away.
    struct Receiver {
        std::optional<Band> band;
        std::uint16_t frequency = 0;
        int volume = 63;
        bool bandLimitReached = false;
        Reply reply{0x80}; // clear to send
    };

    void onStart();
    void onStop();
    void onClockRise();
    void onClockFall();
    void onReset();

    void takeByte();
    void takeAcknowledge(bool acknowledged);
    void nextFrame();
    bool sdaForNextClock() const;
    void endTransaction();
    bool takesPart() const { return isPresent && levels.rstb; }

    void execute(Arguments command);
    std::optional<Reply> powerUp(Arguments arguments);
    std::optional<Reply> tune(Arguments arguments);
    std::optional<Reply> seek(Arguments arguments);
    std::optional<Reply> tuneStatus(Arguments arguments);
    std::optional<Reply> setProperty(Arguments arguments);
    std::optional<std::uint16_t> nextStation(bool up, bool wrap) const;
    bool isStation(std::uint16_t frequency) const;
    const std::vector<std::uint16_t> &stationsOf(Band band) const;

    BusLevels levels;
    bool sdaReleased = true;
    bool isPresent = true;
    bool acknowledges = true;
    bool lists = true;

    State state = State::WaitForStart;
    int clocksInFrame = 0;
    std::uint8_t shifter = 0;
    std::uint8_t outgoing = 0;
    bool addressed = false; // this chip takes part in the open transaction
    std::optional<I2cTransaction> open; // from its address byte on
    std::vector<I2cTransaction> decoded;

    Receiver receiver;
    std::array<std::vector<std::uint16_t>, 2> stations; // by Band, ascending
};
