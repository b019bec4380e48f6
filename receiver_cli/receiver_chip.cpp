#include "receiver_cli/receiver_chip.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The status byte, first of every reply.
constexpr std::uint8_t clearToSend = 0x80;
constexpr std::uint8_t errorBit = 0x40;
constexpr std::uint8_t seekTuneComplete = 0x01;
// What a bus without a chip reads: SDA never pulled low.
constexpr std::uint8_t floatingBus = 0xFF;

// Tune status: its argument, and the flags of its second reply byte.
constexpr std::int32_t acknowledgeInterrupt = 0x01;
constexpr std::int32_t cancelSeek = 0x02;
constexpr std::uint8_t bandLimitFlag = 0x80;
constexpr std::uint8_t validFlag = 0x01;
constexpr std::uint8_t pilotFlag = 0x80; // in FM signal quality's blend byte

constexpr std::int32_t rdsStatusCommand = 0x24;
constexpr int rdsInterruptSource = 0x1500;
constexpr int rdsConfig = 0x1502;
constexpr int rdsReceived = 0x0001; // interrupt on each group taken into the FIFO
// RDS on, and every block's error threshold at "uncorrectable", so that the
// FIFO holds all groups and the decoder picks the ones it trusts.
constexpr int rdsOnAllBlocks = 0xFF01;

// The chip's own times, from its guide, with the margin a front end allows
// before calling it unresponsive: a command is clear to send within
// microseconds, a set-property within 10 ms; a tune takes 60 ms (FM) or
// 80 ms (AM), and a seek that much for each channel it passes.
constexpr double commandBoundMs = 100;
constexpr double tuneMargin = 4;
constexpr double seekMargin = 2;
// Between reads of the status byte during a tune or seek: short beside a
// channel's time, so that the end of a seek is seen at once.
constexpr double tunePollMs = 2;
constexpr double ctsPollMs = 0.5;

constexpr std::int32_t revisionCommand = 0x10;

int word(std::uint8_t high, std::uint8_t low) { return high << 8 | low; }

// A command as the chip's guide names it in its tables, "0x20".
std::string commandCode(std::int32_t command)
{
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(command & 0xFF));
    return code;
}

std::string milliseconds(double ms) { return std::to_string(static_cast<long>(ms)) + " ms"; }

void checkStatus(std::uint8_t status, std::int32_t command)
{
    if (status == floatingBus)
        throw ChipFailure("no chip answers on the bus: every bit read back high (check the supply, "
                          "the interface and its CTS read-back with tandrel-check)");
    if ((status & errorBit) != 0)
        throw ChipFailure("the chip refused command " + commandCode(command) + " with its error bit");
}

}

const WavebandPlan &planOf(Waveband band)
{
    static constexpr WavebandPlan fm{Tuner::FM, 0x23, 8750, 10800, 10, 10, 60};
    static constexpr WavebandPlan am{Tuner::AM, 0x43, 520, 1710, 1, 10, 80};
    return band == Waveband::FM ? fm : am;
}

// Writes the command, then reads its reply until the status byte says clear
// to send; the reply read with it is the command's.
template <std::size_t Count>
std::array<std::uint8_t, Count> ReceiverChip::ask(std::initializer_list<std::int32_t> command)
{
    tuner.commandWrite(command);
    return awaitReply<Count>(*command.begin());
}

template <std::size_t Count>
std::array<std::uint8_t, Count> ReceiverChip::awaitReply(std::int32_t command)
{
    for (double waited = 0;; waited += ctsPollMs) {
        const auto read = tuner.readReply<Count>();
        std::array<std::uint8_t, Count> reply{};
        std::ranges::transform(read, reply.begin(), [](std::int32_t byte) { return static_cast<std::uint8_t>(byte); });
        if (reply[0] == floatingBus)
            checkStatus(reply[0], command);
        if ((reply[0] & clearToSend) != 0)
            return reply;
        if (waited >= commandBoundMs)
            throw ChipFailure("the chip did not become clear to send within " + milliseconds(commandBoundMs)
                              + " of command " + commandCode(command));
        port.DELAY(ctsPollMs);
    }
}

template <std::size_t Count>
std::array<std::uint8_t, Count> ReceiverChip::askAccepted(std::initializer_list<std::int32_t> command)
{
    const auto reply = ask<Count>(command);
    checkStatus(reply[0], *command.begin());
    return reply;
}

std::optional<Waveband> ReceiverChip::runningBand()
{
    for (const Waveband band : {Waveband::FM, Waveband::AM}) {
        const WavebandPlan &plan = planOf(band);
        const auto reply = ask<8>({plan.commands.statusCommand, 0x00});
        const auto frequency = static_cast<unsigned>(word(reply[2], reply[3]));
        if ((reply[0] & errorBit) == 0 && frequency >= plan.bottom && frequency <= plan.top)
            return band;
    }
    return std::nullopt;
}

void ReceiverChip::powerUp(Waveband band)
{
    if (band == Waveband::FM)
        tuner.FM_Power_Up();
    else
        tuner.AM_Power_Up();
    waitForTuneComplete(band, planOf(band).tuneMs * tuneMargin, {});
    readTuneStatus(band, acknowledgeInterrupt);
}

TuneStatus ReceiverChip::tune(Waveband band, unsigned frequency)
{
    if (band == Waveband::FM)
        tuner.FM_Tune_Freq(frequency);
    else
        tuner.AM_Tune_Freq(frequency);
    waitForTuneComplete(band, planOf(band).tuneMs * tuneMargin, {});
    return readTuneStatus(band, acknowledgeInterrupt);
}

// AM's seek takes the antenna capacitance after its flags; 0 lets the chip
// choose it.
TuneStatus ReceiverChip::seek(Waveband band, bool up, const StopAsked &stopAsked)
{
    const WavebandPlan &plan = planOf(band);
    const std::int32_t flags = up ? Tuner::seekUpNoWrap : 0;
    if (band == Waveband::FM)
        askAccepted<1>({plan.commands.seekCommand, flags});
    else
        askAccepted<1>({plan.commands.seekCommand, flags, 0, 0, 0, 0});
    const double channels = (plan.top - plan.bottom) / plan.seekRaster + 1.0;
    waitForTuneComplete(band, channels * plan.tuneMs * seekMargin, stopAsked);
    return readTuneStatus(band, acknowledgeInterrupt | cancelSeek);
}

TuneStatus ReceiverChip::tuneStatus(Waveband band) { return readTuneStatus(band, 0x00); }

// Reads the status byte alone until the tune-complete interrupt shows; a stop
// asked ends the wait early, and the tune status read after it cancels a seek.
void ReceiverChip::waitForTuneComplete(Waveband band, double boundMs, const StopAsked &stopAsked)
{
    const std::int32_t command = planOf(band).commands.tuneCommand;
    for (double waited = 0;; waited += tunePollMs) {
        const std::uint8_t status = static_cast<std::uint8_t>(tuner.readReply<1>()[0]);
        checkStatus(status, command);
        if ((status & seekTuneComplete) != 0 || (stopAsked && stopAsked()))
            return;
        if (waited >= boundMs)
            throw ChipFailure("the chip did not complete its tune or seek within " + milliseconds(boundMs));
        port.DELAY(tunePollMs);
    }
}

TuneStatus ReceiverChip::readTuneStatus(Waveband band, std::int32_t flags)
{
    const std::uint8_t command = planOf(band).commands.statusCommand;
    const auto reply = askAccepted<8>({command, flags});
    return {.frequency = static_cast<unsigned>(word(reply[2], reply[3])),
            .valid = (reply[1] & validFlag) != 0,
            .bandLimit = (reply[1] & bandLimitFlag) != 0,
            .rssiDbuv = reply[4],
            .snrDb = reply[5]};
}

// FM's reply carries the pilot and the blend in one byte, multipath and the
// offset; AM's ends after the SNR.
SignalQuality ReceiverChip::signalQuality(Waveband band)
{
    const auto reply = askAccepted<8>({planOf(band).signalQualityCommand, 0x00});
    SignalQuality quality{.valid = (reply[2] & validFlag) != 0, .rssiDbuv = reply[4], .snrDb = reply[5]};
    if (band == Waveband::FM) {
        quality.stereo = (reply[3] & pilotFlag) != 0;
        quality.stereoBlendPercent = reply[3] & 0x7F;
        quality.multipathPercent = reply[6];
        quality.offsetKhz = static_cast<std::int8_t>(reply[7]);
    }
    return quality;
}

void ReceiverChip::setProperty(int property, int value)
{
    tuner.setProperty(property, value);
    checkStatus(awaitReply<1>(Tuner::setPropertyCommand)[0], Tuner::setPropertyCommand);
}

void ReceiverChip::enableRds()
{
    setProperty(rdsInterruptSource, rdsReceived);
    setProperty(rdsConfig, rdsOnAllBlocks);
}

// The reply's fourth byte counts the groups in the FIFO, the one in this
// reply among them; taking it acknowledges the RDS interrupt.
std::optional<RdsGroup> ReceiverChip::takeRdsGroup()
{
    const auto reply = askAccepted<13>({rdsStatusCommand, acknowledgeInterrupt});
    if (reply[3] == 0)
        return std::nullopt;
    RdsGroup group;
    for (std::size_t block = 0; block < 4; ++block) {
        group.blocks[block] = static_cast<std::uint16_t>(word(reply[4 + 2 * block], reply[5 + 2 * block]));
        group.errors[block] = static_cast<std::uint8_t>(reply[12] >> (6 - 2 * block) & 0x03);
    }
    return group;
}

void ReceiverChip::setVolume(int volume)
{
    tuner.Set_Volume(volume);
    checkStatus(awaitReply<1>(Tuner::setPropertyCommand)[0], Tuner::setPropertyCommand);
}

ChipRevision ReceiverChip::revision()
{
    const auto reply = askAccepted<9>({revisionCommand});
    return {.partNumber = reply[1],
            .firmwareMajor = static_cast<char>(reply[2]),
            .firmwareMinor = static_cast<char>(reply[3]),
            .patch = word(reply[4], reply[5]),
            .componentMajor = static_cast<char>(reply[6]),
            .componentMinor = static_cast<char>(reply[7]),
            .chipRevision = static_cast<char>(reply[8])};
}
