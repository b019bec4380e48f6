#include "tuner/tuner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// The chip answers at the 7-bit address 0x11; bit 0 of the address byte
// gives the direction (the read address is the class's).
constexpr std::int32_t writeAddress = 0x22;

constexpr std::int32_t powerUpCommand = 0x01;
constexpr std::int32_t revisionCommand = 0x10;
constexpr std::int32_t analogAudioOut = 0x05;
constexpr std::int32_t volumeProperty = 0x4000;

// Cancel a seek still in progress and clear the seek/tune-complete interrupt.
constexpr std::int32_t cancelAndClearInterrupt = 0x03;

// TXD drives the chip's reset input.
constexpr std::int32_t holdInReset = 1;
constexpr std::int32_t runChip = 0;

constexpr double seekMs = 1000;

// The nearest whole number, an exact half going to the even neighbour; none
// for a frequency that 32 bits cannot hold (an eleven-digit box, "1E999").
std::optional<std::int32_t> wholeFrequency(double f)
{
    const double whole = std::nearbyint(f);
    if (!(whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(whole);
}

}

void Tuner::commandWrite(std::initializer_list<std::int32_t> commandAndArguments)
{
    bus.i2cStart();
    bus.i2cOut(writeAddress);
    for (std::int32_t byte : commandAndArguments)
        bus.i2cOut(byte);
    bus.i2cStop();
}

// Resets the chip and powers it up for the band; fixed waits stand in for the
// chip's clear-to-send. The stop condition while the chip is held in reset
// brings the bus to idle, wherever the port left the lines.
void Tuner::powerUp(const Band &band)
{
    port.TIMEINIT();
    port.TXD(holdInReset);
    port.DELAY(200);
    bus.i2cStop();
    port.DELAY(10);
    port.TXD(runChip);
    port.DELAY(200);
    commandWrite({powerUpCommand, band.receiver, analogAudioOut});
    port.DELAY(250);
    port.DELAY(50);
    tune(band, band.startFrequency);
}

// The frequency goes high byte first; the high byte is the quotient by 256
// truncated toward zero, so -300 gives 0xFF, 0xD4. A frequency out of the
// 32-bit range puts nothing at all on the bus, so the chip never sees a
// half-sent tune.
void Tuner::tune(const Band &band, double f)
{
    const std::optional<std::int32_t> whole = wholeFrequency(f);
    if (!whole)
        return;
    commandWrite({band.tuneCommand, 0x00, *whole / 256, *whole & 0xFF, 0x00});
}

void Tuner::seekStart(const Band &band)
{
    commandWrite({band.seekCommand, seekUpNoWrap});
}

// The reply read follows the status command at once: the chip's clear-to-send
// is not polled. Only the tuned frequency, bytes 3 and 4, is kept.
void Tuner::readTuneStatus(const Band &band)
{
    commandWrite({band.statusCommand, cancelAndClearInterrupt});
    const std::array<std::int32_t, 8> reply = readReply<8>();
    freq = static_cast<std::uint16_t>(256 * reply[2] + reply[3]);
}

std::array<std::uint8_t, 9> Tuner::revision()
{
    commandWrite({revisionCommand});
    const std::array<std::int32_t, 9> reply = readReply<9>();
    std::array<std::uint8_t, 9> bytes{};
    std::ranges::transform(reply, bytes.begin(), [](std::int32_t byte) { return static_cast<std::uint8_t>(byte); });
    return bytes;
}

// Property number and value, each high byte first.
void Tuner::setProperty(std::int32_t property, std::int32_t value)
{
    commandWrite({setPropertyCommand, 0x00, property / 256, property & 0xFF, value / 256, value & 0xFF});
}

// The chip's volume property, 0 to 63.
void Tuner::Set_Volume(int volume)
{
    setProperty(volumeProperty, volume);
}

// A seek that has not finished when the second is over is cancelled by the
// status command, and the reply tells where the chip stands then.
std::uint16_t Tuner::seekUp(const Band &band)
{
    seekStart(band);
    port.DELAY(seekMs);
    readTuneStatus(band);
    return freq;
}
