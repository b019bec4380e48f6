#include "sim/virtual_si4735.h"

#include <algorithm>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The status byte, first of every reply.
constexpr std::uint8_t clearToSendFlag = 0x80;
constexpr std::uint8_t errorFlag = 0x40;
constexpr std::uint8_t seekTuneCompleteFlag = 0x01;
// Second byte of a tune-status reply.
constexpr std::uint8_t bandLimitFlag = 0x80;
constexpr std::uint8_t validChannelFlag = 0x01;
// Arguments of the seek and the tune-status commands.
constexpr std::uint8_t seekUpBit = 0x08;
constexpr std::uint8_t seekWrapBit = 0x04;
constexpr std::uint8_t cancelSeekBit = 0x02;
constexpr std::uint8_t acknowledgeInterruptBit = 0x01;

constexpr unsigned volumeProperty = 0x4000;
constexpr unsigned loudest = 63;

// How long the chip is busy after a command before it is clear to send again.
constexpr std::chrono::nanoseconds powerUpTime = 110ms;
constexpr std::chrono::nanoseconds setPropertyTime = 10ms;

struct BandPlan {
    // Where a tune may go, in the band's units.
    std::uint16_t bottom;
    std::uint16_t top;
    // Where a seek goes: the chip's default seek band, on a raster counted
    // from its bottom, one channel per step.
    std::uint16_t seekTop;
    std::uint16_t raster;
    std::chrono::nanoseconds tuneTime; // also the time of each seek step
    // The last two bytes of a tune-status reply: multipath and antenna
    // capacitance for FM, antenna capacitance high and low byte for AM.
    std::array<std::uint8_t, 2> statusTail;
};

const BandPlan &planOf(Band band)
{
    static constexpr BandPlan fm{8750, 10800, 10790, 10, 60ms, {0x00, 0x1E}}; // units of 10 kHz
    static constexpr BandPlan am{520, 1710, 1710, 10, 80ms, {0x00, 0x9C}}; // kHz
    return band == Band::FM ? fm : am;
}

// The channel of the seek raster next to a frequency, up or down; none past
// the seek band's edge.
std::optional<std::uint16_t> neighbour(const BandPlan &plan, std::uint16_t frequency, bool up)
{
    const int offset = frequency - plan.bottom;
    const int raster = plan.raster;
    const int below = offset > 0 ? (offset - 1) / raster : -1; // last channel under the frequency
    const int channel = up ? (offset >= 0 ? offset / raster + 1 : 0) : below;
    const int next = plan.bottom + channel * raster;
    if (channel < 0 || next > plan.seekTop)
        return std::nullopt;
    return static_cast<std::uint16_t>(next);
}

// A station comes in clearly; anywhere else, a band edge included, is noise.
struct Reception {
    std::uint8_t rssi;
    std::uint8_t snr;
};
constexpr Reception onStation{40, 20};
constexpr Reception offStation{6, 1};

std::uint8_t highByte(unsigned value) { return static_cast<std::uint8_t>(value >> 8); }
std::uint8_t lowByte(unsigned value) { return static_cast<std::uint8_t>(value & 0xFF); }
unsigned word(std::uint8_t high, std::uint8_t low) { return unsigned{high} << 8 | low; }

}

VirtualSi4735::Tuning VirtualSi4735::Tuning::standingAt(std::uint16_t frequency)
{
    Tuning standing;
    standing.origin = frequency;
    return standing;
}

VirtualSi4735::Tuning VirtualSi4735::Tuning::steppingFrom(std::uint16_t origin, Duration start, Duration step)
{
    Tuning stepping = standingAt(origin);
    stepping.start = start;
    stepping.step = step;
    return stepping;
}

std::size_t VirtualSi4735::Tuning::reachedBy(Duration at) const
{
    if (step <= Duration::zero())
        return channels.size();
    const auto steps = at > start ? static_cast<std::size_t>((at - start) / step) : 0;
    return std::min(steps, channels.size());
}

std::uint16_t VirtualSi4735::Tuning::frequencyAt(Duration at) const
{
    const std::size_t reached = reachedBy(at);
    return reached == 0 ? origin : channels[reached - 1];
}

// The decoder acts on edges alone; which edge it is decides what happens.
void VirtualSi4735::observe(const BusLevels &levelsNow, std::chrono::nanoseconds at)
{
    now = std::max(now, at);
    const BusLevels before = std::exchange(levels, levelsNow);
    const bool sclStaysHigh = before.scl && levels.scl;
    if (before.rstb && !levels.rstb)
        onReset();
    else if (sclStaysHigh && before.sda && !levels.sda)
        onStart();
    else if (sclStaysHigh && !before.sda && levels.sda)
        onStop();
    else if (!before.scl && levels.scl)
        onClockRise();
    else if (before.scl && !levels.scl)
        onClockFall();
}

void VirtualSi4735::setPresent(bool present)
{
    isPresent = present;
    if (!present)
        sdaReleased = true;
}

void VirtualSi4735::setStations(Band band, std::vector<std::uint16_t> frequencies)
{
    const BandPlan &plan = planOf(band);
    std::erase_if(frequencies, [&](std::uint16_t f) { return f < plan.bottom || f > plan.top; });
    std::ranges::sort(frequencies);
    stations[static_cast<std::size_t>(band)] = std::move(frequencies);
}

std::uint16_t VirtualSi4735::frequency() const
{
    return receiver.tuning ? receiver.tuning->frequencyAt(now) : 0;
}

// START: SCL high, SDA falling. Inside a transaction it is a repeated start,
// which ends that transaction without a stop.
void VirtualSi4735::onStart()
{
    endTransaction();
    state = State::AddressFrame;
    clocksInFrame = 0;
}

// STOP: SCL high, SDA rising. A write to this chip is now a complete command.
void VirtualSi4735::onStop()
{
    if (open) {
        open->stopped = true;
        if (addressed && !open->read && takesPart() && !open->bytes.empty())
            execute(open->bytes);
    }
    endTransaction();
}

// SCL rising: every participant samples SDA, eight data bits then the acknowledge.
void VirtualSi4735::onClockRise()
{
    if (state == State::WaitForStart || state == State::WaitForStop)
        return;
    ++clocksInFrame;
    if (clocksInFrame <= 8)
        shifter = static_cast<std::uint8_t>(shifter << 1 | (levels.sda ? 1 : 0));
    if (clocksInFrame == 8)
        takeByte();
    if (clocksInFrame == 9)
        takeAcknowledge(!levels.sda);
}

// SCL falling: the one moment at which the chip changes what it puts on SDA.
void VirtualSi4735::onClockFall()
{
    if (state == State::WaitForStart || state == State::WaitForStop)
        return;
    if (clocksInFrame == 9)
        nextFrame();
    sdaReleased = sdaForNextClock();
}

// RSTB falling: the chip powers down and drops the transaction it was in. Its
// decoder goes on watching from the next start, silent until reset ends.
void VirtualSi4735::onReset()
{
    endTransaction();
    receiver = Receiver{};
}

void VirtualSi4735::takeByte()
{
    if (state == State::AddressFrame) {
        open.emplace();
        open->address = static_cast<std::uint8_t>(shifter >> 1);
        open->read = (shifter & 1) != 0;
        addressed = open->address == busAddress && takesPart();
    } else {
        open->bytes.push_back(shifter);
    }
}

void VirtualSi4735::takeAcknowledge(bool acknowledged)
{
    if (state == State::AddressFrame)
        open->addressAcked = acknowledged;
    else
        open->acks.push_back(acknowledged);
}

// After an acknowledge clock: the address byte decides the direction, and a
// master's NAK ends a read.
void VirtualSi4735::nextFrame()
{
    clocksInFrame = 0;
    if (state == State::AddressFrame)
        state = open->read ? State::ReadFrame : State::WriteFrame;
    else if (state == State::ReadFrame && !open->acks.back())
        state = State::WaitForStop;
    if (state == State::ReadFrame)
        outgoing = replyByte(open->bytes.size());
}

// A read starts over at the status byte, which tells the chip's state at the
// moment it is read; the bytes after it are the last command's answer, and
// past their end the reply reads as zeros.
std::uint8_t VirtualSi4735::replyByte(std::size_t position) const
{
    if (position == 0)
        return statusByte();
    const Reply &tail = receiver.replyTail;
    return position <= tail.size() ? tail[position - 1] : 0x00;
}

std::uint8_t VirtualSi4735::statusByte() const
{
    const std::optional<Tuning> &tuning = receiver.tuning;
    const bool interrupt = tuning && tuning->interrupts && !tuning->acknowledged && tuning->completeBy(now);
    return static_cast<std::uint8_t>((clearToSend() ? clearToSendFlag : 0) | (receiver.error ? errorFlag : 0)
                                     | (interrupt ? seekTuneCompleteFlag : 0));
}

// The chip's SDA output for the clock to come: its acknowledge of a byte
// addressed to it, or the next bit of its reply, most significant first.
bool VirtualSi4735::sdaForNextClock() const
{
    if (!addressed || !takesPart())
        return true;
    switch (state) {
    case State::AddressFrame:
    case State::WriteFrame:
        return clocksInFrame != 8 || !acknowledges;
    case State::ReadFrame:
        return clocksInFrame == 8 || (outgoing >> (7 - clocksInFrame) & 1) != 0;
    default:
        return true;
    }
}

// A byte cut off after its eighth bit, its acknowledge clock never given, was
// not acknowledged: every listed byte carries its acknowledge.
void VirtualSi4735::endTransaction()
{
    if (open) {
        open->acks.resize(open->bytes.size(), false);
        if (lists)
            decoded.push_back(std::move(*open));
    }
    open.reset();
    state = State::WaitForStart;
    addressed = false;
    sdaReleased = true;
}

// A command that arrives while the chip is busy is dropped and changes
// nothing, its status byte included. Otherwise each command needs the chip
// powered up for its band, if it has one, and at least its argument bytes;
// anything else is answered with the error bit and changes nothing more.
void VirtualSi4735::execute(Arguments command)
{
    struct Command {
        std::uint8_t code;
        std::optional<Band> band;
        std::size_t arguments;
        std::optional<Reply> (VirtualSi4735::*carryOut)(Arguments);
        std::chrono::nanoseconds busy;
    };
    static const std::array<Command, 9> commands{{
        {0x01, std::nullopt, 2, &VirtualSi4735::powerUp, powerUpTime},
        {0x10, std::nullopt, 0, &VirtualSi4735::revisionQuery, {}},
        {0x12, std::nullopt, 5, &VirtualSi4735::setProperty, setPropertyTime},
        {0x20, Band::FM, 4, &VirtualSi4735::tune, {}},
        {0x21, Band::FM, 1, &VirtualSi4735::seek, {}},
        {0x22, Band::FM, 1, &VirtualSi4735::tuneStatus, {}},
        {0x40, Band::AM, 4, &VirtualSi4735::tune, {}},
        {0x41, Band::AM, 1, &VirtualSi4735::seek, {}},
        {0x42, Band::AM, 1, &VirtualSi4735::tuneStatus, {}},
    }};
    if (!clearToSend())
        return;
    const auto found = std::ranges::find(commands, command.front(), &Command::code);
    const Arguments arguments = command.subspan(1);
    std::optional<Reply> reply;
    if (found != commands.end() && arguments.size() >= found->arguments
        && (!found->band || found->band == receiver.band))
        reply = (this->*found->carryOut)(arguments);
    receiver.error = !reply;
    receiver.replyTail = reply.value_or(Reply{});
    if (reply)
        receiver.readyAt = now + found->busy;
}

// ARG1 bits 3..0 choose the receiver (0 FM, 1 AM); bit 4 starts the crystal
// oscillator, which a virtual chip does without. Taken only while powered
// down; the chip then stands at the band's bottom.
std::optional<VirtualSi4735::Reply> VirtualSi4735::powerUp(Arguments arguments)
{
    const int function = arguments[0] & 0x0F;
    if (receiver.band || function > 1)
        return std::nullopt;
    const Band band = function == 0 ? Band::FM : Band::AM;
    receiver = Receiver{};
    receiver.band = band;
    receiver.tuning = Tuning::standingAt(planOf(band).bottom);
    receiver.tuning->interrupts = false;
    return Reply{};
}

// Answered only once powered up: a powered-down chip knows the power-up alone.
std::optional<VirtualSi4735::Reply> VirtualSi4735::revisionQuery(Arguments)
{
    if (!receiver.band)
        return std::nullopt;
    return Reply(revision.begin(), revision.end());
}

// ARG1 holds tuning options, ignored here; ARG2 and ARG3 the frequency. A
// tune under way or a seek is given up for the new one.
std::optional<VirtualSi4735::Reply> VirtualSi4735::tune(Arguments arguments)
{
    const unsigned target = word(arguments[1], arguments[2]);
    const BandPlan &plan = planOf(*receiver.band);
    if (target < plan.bottom || target > plan.top)
        return std::nullopt;
    const auto frequency = static_cast<std::uint16_t>(target);
    receiver.tuning = Tuning::steppingFrom(frequency, now, plan.tuneTime);
    receiver.tuning->channels = {frequency};
    return Reply{};
}

// ARG1 bit 3 seeks up (else down), bit 2 wraps at the band edge (else halts
// there). It starts where the chip stands now.
std::optional<VirtualSi4735::Reply> VirtualSi4735::seek(Arguments arguments)
{
    const bool up = (arguments[0] & seekUpBit) != 0;
    const bool wrap = (arguments[0] & seekWrapBit) != 0;
    receiver.tuning = seekFrom(frequency(), up, wrap);
    return Reply{};
}

// The channels a seek reaches, one per step, until the first station; without
// wrapping, until the band's edge, where it halts with the band limit
// reached; wrapping, at most once round the band, back where it started.
VirtualSi4735::Tuning VirtualSi4735::seekFrom(std::uint16_t origin, bool up, bool wrap) const
{
    const BandPlan &plan = planOf(*receiver.band);
    Tuning seek = Tuning::steppingFrom(origin, now, plan.tuneTime);
    const auto wholeBand = static_cast<std::size_t>((plan.seekTop - plan.bottom) / plan.raster) + 1;
    std::uint16_t at = origin;
    while (seek.channels.empty() || !isStation(at)) {
        std::optional<std::uint16_t> next = neighbour(plan, at, up);
        if (!next && wrap)
            next = up ? plan.bottom : neighbour(plan, plan.seekTop + 1, false);
        if (!next || seek.channels.size() == wholeBand) {
            seek.endsAtBandLimit = true;
            break;
        }
        at = *next;
        seek.channels.push_back(at);
    }
    if (wrap && seek.endsAtBandLimit)
        seek.channels.push_back(origin);
    return seek;
}

// ARG1 bit 1 cancels a seek under way where it stands, which then counts as
// complete; bit 0 acknowledges the seek/tune-complete interrupt, so the status
// byte read after this command no longer shows it. The reply tells where the
// chip stands: the band limit once a seek has halted at the edge, a valid
// channel once a tune or seek has completed on a station.
std::optional<VirtualSi4735::Reply> VirtualSi4735::tuneStatus(Arguments arguments)
{
    Tuning &tuning = *receiver.tuning;
    if ((arguments[0] & cancelSeekBit) != 0 && !tuning.completeBy(now))
        tuning = Tuning::standingAt(tuning.frequencyAt(now));
    const bool complete = tuning.completeBy(now);
    if ((arguments[0] & acknowledgeInterruptBit) != 0 && complete)
        tuning.acknowledged = true;

    const std::uint16_t frequency = tuning.frequencyAt(now);
    const bool station = isStation(frequency);
    const Reception reception = station ? onStation : offStation;
    const auto flags = static_cast<std::uint8_t>((complete && tuning.endsAtBandLimit ? bandLimitFlag : 0)
                                                 | (complete && station ? validChannelFlag : 0));
    const BandPlan &plan = planOf(*receiver.band);
    return Reply{flags, highByte(frequency), lowByte(frequency), reception.rssi, reception.snr,
                 plan.statusTail[0], plan.statusTail[1]};
}

// ARG1 is 0; ARG2, ARG3 the property; ARG4, ARG5 its value. Only the volume
// is known, and only a powered-up chip takes it.
std::optional<VirtualSi4735::Reply> VirtualSi4735::setProperty(Arguments arguments)
{
    const unsigned property = word(arguments[1], arguments[2]);
    const unsigned value = word(arguments[3], arguments[4]);
    if (!receiver.band || property != volumeProperty || value > loudest)
        return std::nullopt;
    receiver.volume = static_cast<int>(value);
    return Reply{};
}

bool VirtualSi4735::isStation(std::uint16_t frequency) const
{
    return receiver.band && std::ranges::binary_search(stationsOf(*receiver.band), frequency);
}

const std::vector<std::uint16_t> &VirtualSi4735::stationsOf(Band band) const
{
    return stations[static_cast<std::size_t>(band)];
}
