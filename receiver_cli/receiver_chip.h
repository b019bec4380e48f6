#pragma once

#include "port/rscom.h"
#include "sim/station.h"
#include "tuner/tuner.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

// The two receivers of the chip, and what a front end needs to know of each:
// where a tune may go and how long the chip takes for a channel.
enum class Waveband { FM, AM };

struct WavebandPlan {
    const Tuner::Band &commands;
    std::uint8_t signalQualityCommand;
    unsigned bottom; // in the chip's units: FM 10 kHz, AM 1 kHz
    unsigned top;
    unsigned khzPerUnit;
    unsigned seekRaster; // the chip's default seek spacing, in its units
    double tuneMs; // the chip's time to tune, and for each channel of a seek
};
const WavebandPlan &planOf(Waveband band);

// What keeps the chip from answering, in plain words: no chip on the bus,
// one that never becomes clear to send, or one that refuses a command.
class ChipFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the chip stands after a tune or a seek, from its tune status.
struct TuneStatus {
    unsigned frequency = 0; // in the band's units
    bool valid = false;
    bool bandLimit = false; // a seek stopped at the band's edge
    int rssiDbuv = 0;
    int snrDb = 0;
};

// The received signal quality; multipath, offset and stereo are FM's only.
struct SignalQuality {
    bool valid = false;
    int rssiDbuv = 0;
    int snrDb = 0;
    bool stereo = false; // the pilot is present
    int stereoBlendPercent = 0;
    int multipathPercent = 0;
    int offsetKhz = 0;
};

struct ChipRevision {
    int partNumber = 0; // 35 for an SI4735
    char firmwareMajor = '0', firmwareMinor = '0';
    int patch = 0;
    char componentMajor = '0', componentMinor = '0';
    char chipRevision = '?';
};

// The chip asked rather than waited for: every command is followed by reads
// of its status byte until it is clear to send, and a tune or a seek by reads
// until it reports the tune complete, each bounded by the chip's own time
// with a wide margin. A bus on which every byte reads 0xFF has no chip; a
// chip that sets its error bit refused the command; each gives ChipFailure.
// The command bytes are the tuner's, so the chip sees what the window sends.
class ReceiverChip {
public:
    // Whether to give up a wait that may last seconds, a seek's.
    using StopAsked = std::function<bool()>;

    explicit ReceiverChip(RSCOM &lines) : port(lines), tuner(lines) {}

    // The band the chip runs, none while it is powered down: a chip running
    // the other band refuses the band's tune status with its error bit, and a
    // powered-down one leaves its last status byte with no frequency behind.
    std::optional<Waveband> runningBand();
    // Powers the chip up for the band with the window's own reset and
    // power-up bytes, then waits for the tune that ends it.
    void powerUp(Waveband band);

    TuneStatus tune(Waveband band, unsigned frequency);
    // Up or down from where the chip stands, halting at the band's edge. A
    // stop asked during it cancels the seek where it stands.
    TuneStatus seek(Waveband band, bool up, const StopAsked &stopAsked);
    TuneStatus tuneStatus(Waveband band);
    SignalQuality signalQuality(Waveband band);

    // Switches RDS on with every block passed on, whatever its errors, so
    // that the decoder judges them and counts the ones it drops.
    void enableRds();
    // The oldest group in the FIFO, in the shape the virtual chip keeps its
    // groups in; none while the FIFO is empty.
    std::optional<RdsGroup> takeRdsGroup();

    void setVolume(int volume);
    ChipRevision revision();

    // The bus's port lines, for the waits between polls.
    RSCOM &lines() { return port; }

private:
    template <std::size_t Count>
    std::array<std::uint8_t, Count> ask(std::initializer_list<std::int32_t> command);
    template <std::size_t Count>
    std::array<std::uint8_t, Count> awaitReply(std::int32_t command);
    template <std::size_t Count>
    std::array<std::uint8_t, Count> askAccepted(std::initializer_list<std::int32_t> command);
    void waitForTuneComplete(Waveband band, double boundMs, const StopAsked &stopAsked);
    TuneStatus readTuneStatus(Waveband band, std::int32_t flags);
    void setProperty(int property, int value);

    RSCOM &port;
    Tuner tuner;
};
