#include "sim/virtual_si4735.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// First byte of every reply.
constexpr std::uint8_t clearToSend = 0x80;
constexpr std::uint8_t commandError = 0x40;
constexpr std::uint8_t seekTuneComplete = 0x01;
// Second byte of a tune-status reply.
constexpr std::uint8_t bandLimitFlag = 0x80;
constexpr std::uint8_t validChannelFlag = 0x01;

constexpr unsigned volumeProperty = 0x4000;
constexpr unsigned loudest = 63;

struct BandPlan {
    std::uint16_t bottom;
    std::uint16_t top;
    // The last two bytes of a tune-status reply: multipath and antenna
    // capacitance for FM, antenna capacitance high and low byte for AM.
    std::array<std::uint8_t, 2> statusTail;
};

const BandPlan &planOf(Band band)
{
    static constexpr BandPlan fm{8750, 10800, {0x00, 0x1E}}; // units of 10 kHz
    static constexpr BandPlan am{520, 1710, {0x00, 0x9C}}; // kHz
    return band == Band::FM ? fm : am;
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

// The decoder acts on edges alone; which edge it is decides what happens.
void VirtualSi4735::observe(const BusLevels &now)
{
    const BusLevels before = std::exchange(levels, now);
    const bool sclStaysHigh = before.scl && now.scl;
    if (before.rstb && !now.rstb)
        onReset();
    else if (sclStaysHigh && before.sda && !now.sda)
        onStart();
    else if (sclStaysHigh && !before.sda && now.sda)
        onStop();
    else if (!before.scl && now.scl)
        onClockRise();
    else if (before.scl && !now.scl)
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
    if (state == State::ReadFrame) { // past its end the reply reads as zeros
        const std::size_t position = open->bytes.size();
        outgoing = position < receiver.reply.size() ? receiver.reply[position] : 0x00;
    }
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

// Each command needs the chip powered up for its band, if it has one, and at
// least its argument bytes; anything else is answered with the error bit and
// changes nothing.
void VirtualSi4735::execute(Arguments command)
{
    struct Command {
        std::uint8_t code;
        std::optional<Band> band;
        std::size_t arguments;
        std::optional<Reply> (VirtualSi4735::*carryOut)(Arguments);
    };
    static const std::array<Command, 8> commands{{
        {0x01, std::nullopt, 2, &VirtualSi4735::powerUp},
        {0x12, std::nullopt, 5, &VirtualSi4735::setProperty},
        {0x20, Band::FM, 4, &VirtualSi4735::tune},
        {0x21, Band::FM, 1, &VirtualSi4735::seek},
        {0x22, Band::FM, 1, &VirtualSi4735::tuneStatus},
        {0x40, Band::AM, 4, &VirtualSi4735::tune},
        {0x41, Band::AM, 1, &VirtualSi4735::seek},
        {0x42, Band::AM, 1, &VirtualSi4735::tuneStatus},
    }};
    const auto found = std::ranges::find(commands, command.front(), &Command::code);
    const Arguments arguments = command.subspan(1);
    std::optional<Reply> reply;
    if (found != commands.end() && arguments.size() >= found->arguments
        && (!found->band || found->band == receiver.band))
        reply = (this->*found->carryOut)(arguments);
    receiver.reply = reply.value_or(Reply{clearToSend | commandError});
}

// ARG1 bits 3..0 choose the receiver (0 FM, 1 AM); bit 4 starts the crystal
// oscillator, which a virtual chip does without. Taken only while powered down.
std::optional<VirtualSi4735::Reply> VirtualSi4735::powerUp(Arguments arguments)
{
    const int function = arguments[0] & 0x0F;
    if (receiver.band || function > 1)
        return std::nullopt;
    const Band band = function == 0 ? Band::FM : Band::AM;
    receiver = Receiver{.band = band, .frequency = planOf(band).bottom};
    return Reply{clearToSend};
}

// ARG1 holds tuning options, ignored here; ARG2 and ARG3 the frequency.
std::optional<VirtualSi4735::Reply> VirtualSi4735::tune(Arguments arguments)
{
    const unsigned frequency = word(arguments[1], arguments[2]);
    const BandPlan &plan = planOf(*receiver.band);
    if (frequency < plan.bottom || frequency > plan.top)
        return std::nullopt;
    receiver.frequency = static_cast<std::uint16_t>(frequency);
    receiver.bandLimitReached = false;
    return Reply{clearToSend};
}

// ARG1 bit 3 seeks up (else down), bit 2 wraps at the band edge (else halts
// there). A seek that finds nothing reports the band limit, and one that
// wrapped without a station to go to stays where it started.
std::optional<VirtualSi4735::Reply> VirtualSi4735::seek(Arguments arguments)
{
    const bool up = (arguments[0] & 0x08) != 0;
    const bool wrap = (arguments[0] & 0x04) != 0;
    const std::optional<std::uint16_t> found = nextStation(up, wrap);
    const BandPlan &plan = planOf(*receiver.band);
    if (found)
        receiver.frequency = *found;
    else if (!wrap)
        receiver.frequency = up ? plan.top : plan.bottom;
    receiver.bandLimitReached = !found;
    return Reply{clearToSend};
}

std::optional<std::uint16_t> VirtualSi4735::nextStation(bool up, bool wrap) const
{
    const std::vector<std::uint16_t> &list = stationsOf(*receiver.band);
    if (up) {
        const auto above = std::ranges::upper_bound(list, receiver.frequency);
        if (above != list.end())
            return *above;
    } else {
        const auto notBelow = std::ranges::lower_bound(list, receiver.frequency);
        if (notBelow != list.begin())
            return *std::prev(notBelow);
    }
    if (wrap && !list.empty())
        return up ? list.front() : list.back();
    return std::nullopt;
}

// ARG1 cancels a seek or acknowledges its interrupt; a seek here is over at
// once, so both are moot.
std::optional<VirtualSi4735::Reply> VirtualSi4735::tuneStatus(Arguments)
{
    const BandPlan &plan = planOf(*receiver.band);
    const bool station = isStation(receiver.frequency);
    const Reception reception = station ? onStation : offStation;
    const auto flags = static_cast<std::uint8_t>((receiver.bandLimitReached ? bandLimitFlag : 0)
                                                 | (station ? validChannelFlag : 0));
    return Reply{clearToSend | seekTuneComplete, flags,
                 highByte(receiver.frequency), lowByte(receiver.frequency),
                 reception.rssi, reception.snr,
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
    return Reply{clearToSend};
}

bool VirtualSi4735::isStation(std::uint16_t frequency) const
{
    return std::ranges::binary_search(stationsOf(*receiver.band), frequency);
}

const std::vector<std::uint16_t> &VirtualSi4735::stationsOf(Band band) const
{
    return stations[static_cast<std::size_t>(band)];
}
