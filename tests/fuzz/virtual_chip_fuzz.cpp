// Whatever a master, a loose wire or a reset does to the bus, the virtual chip
// never crashes and never answers out of protocol.
//
// Each input byte is one step (see step()): after a pause it sets SDA, SCL or
// RSTB to a level, or it changes how the chip sits on the bench. The pauses
// reach from a bus step to a second, so the chip's busy times, tunes and
// seeks run their course or are cut into. The master's SDA and the
// chip's share one open-drain wire, and the chip sees the wires one change at
// a time, its own answers included, as on the bench. After every change it
// sees, the chip must keep to these:
// - it changes its SDA output only while SCL is low, since a change while SCL
//   is high is a start or stop condition; only a reset lets go of SDA at once;
// - it pulls SDA low only while on the bench and out of reset, and then only
//   in the acknowledge clock of a byte addressed to it or for a bit of its
//   reply to a read addressed to it, as a referee decoding the same wires says;
// - every transaction it lists has a 7-bit address and an acknowledge per
//   byte; it lists no more transactions than there were starts, no byte
//   without its eight clocks, and nothing while it does not list, so what it
//   keeps grows only with the input;
// - whatever it was told, its frequency lies in its band and its volume in range.

#include "sim/bus_levels.h"
#include "sim/virtual_si4735.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

void require(bool holds, const char *property)
{
    if (holds)
        return;
    std::fprintf(stderr, "virtual chip out of protocol: %s\n", property);
    std::abort();
}

// Decodes the wires on its own, to say when the chip may pull SDA low. A frame
// is a byte and its acknowledge clock.
class Referee {
public:
    // One change of one wire, with the chip on the bench or not.
    void follow(const BusLevels &before, const BusLevels &now, bool present);
    bool mayPullSdaLow(const BusLevels &now, bool present) const;
    std::size_t starts() const { return startCount; }
    std::size_t clocks() const { return clockCount; }

private:
    enum class Frame { None, Address, Write, Read };

    Frame frame = Frame::None;
    int rises = 0; // of SCL, in this frame
    unsigned bits = 0;
    bool toChip = false;
    std::size_t startCount = 0;
    std::size_t clockCount = 0;
};

void Referee::follow(const BusLevels &before, const BusLevels &now, bool present)
{
    const bool sclStaysHigh = before.scl && now.scl;
    if (before.rstb && !now.rstb) {
        frame = Frame::None;
    } else if (sclStaysHigh && before.sda != now.sda) { // start if SDA fell, stop if it rose
        frame = now.sda ? Frame::None : Frame::Address;
        rises = 0;
        toChip = false;
        startCount += now.sda ? 0 : 1;
    } else if (!before.scl && now.scl) {
        ++clockCount;
        if (frame == Frame::None)
            return;
        ++rises;
        if (rises <= 8)
            bits = (bits << 1 | (now.sda ? 1 : 0)) & 0xFF;
        if (rises == 8 && frame == Frame::Address)
            toChip = bits >> 1 == VirtualSi4735::busAddress && present && now.rstb;
        if (rises == 9 && frame == Frame::Read && now.sda) // the master's NAK ends the reply
            frame = Frame::None;
    } else if (before.scl && !now.scl && rises == 9) {
        rises = 0;
        if (frame == Frame::Address)
            frame = (bits & 1) != 0 ? Frame::Read : Frame::Write;
    }
}

bool Referee::mayPullSdaLow(const BusLevels &now, bool present) const
{
    if (!toChip || !present || !now.rstb)
        return false;
    // The clock of the frame, 1 to 9, whose bit SDA holds: the one to come
    // while SCL is low, the one being sampled while it is high.
    const int clock = now.scl ? rises : rises + 1;
    switch (frame) {
    case Frame::Address:
    case Frame::Write:
        return clock == 9;
    case Frame::Read:
        return clock <= 8;
    case Frame::None:
        break;
    }
    return false;
}

// How the chip sits on the bench, as tests and the simulator set it.
enum class Setting { Present, Acknowledging, Listing, ForgetTransactions };

// The chip on a bus whose master the input plays, and the checks of what it does.
class Bench {
public:
    // One FM station sends RDS, so that a seek or tune there, with RDS
    // enabled, fills the FIFO.
    Bench()
    {
        chip.setReceivedStations(Band::FM, {Station{8930, 40, 20, false, 0, 0, std::nullopt},
                                            Station{9470, 45, 25, true, 3, -1, RdsProgramme{0xD313, 10, {"FUZZ"}, "RT"}},
                                            Station{10040, 12, 2, false, 0, 0, std::nullopt}});
        chip.setStations(Band::AM, {612, 909, 1422});
    }

    void drive(bool BusLevels::*line, bool level, std::chrono::nanoseconds pause)
    {
        elapsed += pause;
        master.*line = level;
        settle();
    }
    void set(Setting setting, bool on);

private:
    BusLevels wires() const { return {.sda = master.sda && chip.releasesSda(), .scl = master.scl, .rstb = master.rstb}; }
    void settle();
    void checkSdaOutput(const BusLevels &before, const BusLevels &now, bool releasedBefore) const;
    void checkListed();
    void checkReceiver() const;

    VirtualSi4735 chip;
    Referee referee;
    BusLevels master;
    BusLevels seen;
    std::chrono::nanoseconds elapsed{};
    bool present = true;
    bool listing = true;
    std::size_t checked = 0; // listed transactions already checked
    std::size_t listedSoFar = 0;
    std::size_t bytesSoFar = 0;
};

void Bench::set(Setting setting, bool on)
{
    switch (setting) {
    case Setting::Present:
        present = on;
        chip.setPresent(on);
        require(on || chip.releasesSda(), "an absent chip holds SDA low");
        break;
    case Setting::Acknowledging:
        chip.setAcknowledging(on);
        break;
    case Setting::Listing:
        listing = on;
        chip.setListing(on);
        break;
    case Setting::ForgetTransactions:
        chip.clearTransactions();
        checked = 0;
        break;
    }
    settle();
}

// The chip may answer a change with one of its own, which it then sees too.
void Bench::settle()
{
    for (BusLevels levels = wires(); levels != seen; levels = wires()) {
        const BusLevels before = std::exchange(seen, levels);
        const bool releasedBefore = chip.releasesSda();
        referee.follow(before, levels, present);
        chip.observe(levels, elapsed);
        checkSdaOutput(before, levels, releasedBefore);
        checkListed();
        checkReceiver();
    }
}

void Bench::checkSdaOutput(const BusLevels &before, const BusLevels &now, bool releasedBefore) const
{
    const bool released = chip.releasesSda();
    const bool resetLetGo = before.rstb && !now.rstb && released;
    require(released == releasedBefore || !now.scl || resetLetGo, "the chip changed SDA while SCL was high");
    require(released || referee.mayPullSdaLow(now, present),
            "the chip pulls SDA low outside an acknowledge or a reply bit addressed to it");
}

void Bench::checkListed()
{
    const auto &listed = chip.transactions();
    require(listing || listed.size() == checked, "the chip listed a transaction while not listing");
    for (; checked < listed.size(); ++checked) {
        const I2cTransaction &transaction = listed[checked];
        require(transaction.address < 0x80, "a listed address is wider than 7 bits");
        require(transaction.acks.size() == transaction.bytes.size(), "a listed byte lacks its acknowledge");
        ++listedSoFar;
        bytesSoFar += transaction.bytes.size() + 1; // the address byte too
    }
    require(listedSoFar <= referee.starts(), "the chip listed more transactions than there were starts");
    require(bytesSoFar * 8 <= referee.clocks(), "the chip listed a byte without its eight clocks");
}

void Bench::checkReceiver() const
{
    require(chip.volume() >= 0 && chip.volume() <= 63, "the volume left its range");
    const std::uint16_t f = chip.frequency();
    const std::optional<Band> band = chip.poweredUpFor();
    if (!band)
        require(f == 0, "a powered-down chip has a frequency");
    else if (*band == Band::FM)
        require(f >= 8750 && f <= 10800, "the FM frequency left the band");
    else
        require(f >= 520 && f <= 1710, "the AM frequency left the band");
}

// One input byte: bits 0 and 1 choose SDA, SCL, RSTB or a setting of the chip,
// bit 2 the level (high) or the setting's state (on), bits 3 and 4 the setting,
// and for a wire bits 5 to 7 the pause before it changes.
void step(Bench &bench, std::uint8_t code)
{
    using namespace std::chrono_literals;
    static constexpr std::array<std::chrono::nanoseconds, 8> pauses{20us, 20us, 20us, 20us, 1ms, 10ms, 60ms, 1s};
    const bool on = (code & 0x04) != 0;
    const std::chrono::nanoseconds pause = pauses[code >> 5];
    switch (code & 0x03) {
    case 0:
        bench.drive(&BusLevels::sda, on, pause);
        break;
    case 1:
        bench.drive(&BusLevels::scl, on, pause);
        break;
    case 2:
        bench.drive(&BusLevels::rstb, on, pause);
        break;
    default:
        bench.set(static_cast<Setting>(code >> 3 & 0x03), on);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Bench bench;
    for (std::size_t n = 0; n < size; ++n)
        step(bench, data[n]);
    return 0;
}
