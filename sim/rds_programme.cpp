#include "sim/station.h"

#include <algorithm>

namespace {

constexpr std::uint16_t groupType0A = 0x0000;
constexpr std::uint16_t groupType2A = 0x2000;
// Block C of a 0A group: no alternative frequencies (224 = none follow),
// then the filler code 205.
constexpr std::uint16_t noAlternativeFrequencies = 0xE0CD;
constexpr std::size_t radioTextSegments = 16;

// A fixed scramble of the group number, so that the errors fall the same way
// on every run and yet without a pattern a decoder could lean on.
std::uint64_t mixed(std::uint64_t value)
{
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDULL;
    value ^= value >> 33;
    value *= 0xC4CEB9FE1A85EC53ULL;
    return value ^ (value >> 33);
}

// Out of 32 blocks, on average: 28 clean, 2 with one or two bit errors, one
// with three to five, one beyond correction.
std::uint8_t blockErrors(std::uint64_t dice)
{
    const auto roll = dice & 0x1F;
    if (roll == 0)
        return 3;
    if (roll == 1)
        return 2;
    return roll <= 3 ? 1 : 0;
}

std::uint16_t characters(const std::string &text, std::size_t at)
{
    const auto character = [&](std::size_t n) -> std::uint16_t {
        return n < text.size() ? static_cast<unsigned char>(text[n]) : ' ';
    };
    return static_cast<std::uint16_t>(character(at) << 8 | character(at + 1));
}

}

RdsGroup RdsProgramme::group(std::uint64_t n) const
{
    const auto typeAndPty = static_cast<std::uint16_t>((pty & 0x1F) << 5);
    RdsGroup sent;
    sent.blocks[0] = pi;
    const std::uint64_t turn = n / 2;
    if (n % 2 == 0) {
        const std::string &name = names.empty() ? std::string() : names[(n / groupsPerName) % names.size()];
        const auto segment = static_cast<std::uint16_t>(turn % 4);
        sent.blocks[1] = static_cast<std::uint16_t>(groupType0A | typeAndPty | segment);
        sent.blocks[2] = noAlternativeFrequencies;
        sent.blocks[3] = characters(name, 2 * std::size_t{segment});
    } else {
        // A text shorter than the 64 characters ends with a carriage return,
        // and the station sends only the segments up to it.
        const std::string text = radioText.size() < 64 ? radioText + '\r' : radioText.substr(0, 64);
        const std::size_t segments = std::min(radioTextSegments, (text.size() + 3) / 4);
        const auto segment = static_cast<std::uint16_t>(turn % segments);
        sent.blocks[1] = static_cast<std::uint16_t>(groupType2A | typeAndPty | segment);
        sent.blocks[2] = characters(text, 4 * std::size_t{segment});
        sent.blocks[3] = characters(text, 4 * std::size_t{segment} + 2);
    }
    const std::uint64_t dice = mixed(n ^ std::uint64_t{pi} << 40);
    for (std::size_t block = 0; block < 4; ++block) {
        sent.errors[block] = blockErrors(dice >> (8 * block));
        if (sent.errors[block] == 3) // what arrives is no longer what was sent
            sent.blocks[block] ^= static_cast<std::uint16_t>(dice >> 40 | 1);
    }
    return sent;
}
