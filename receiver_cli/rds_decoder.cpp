#include "receiver_cli/rds_decoder.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint8_t mostCorrected = 2; // three to five bit errors corrected
constexpr char endOfText = 0x0D;

enum Block { A, B, C, D };

// Characters outside printable ASCII, where the RDS character table differs
// from it, show as '?'.
char shown(std::uint8_t code) { return code >= 0x20 && code < 0x7F ? static_cast<char>(code) : '?'; }

char highCharacter(std::uint16_t block) { return static_cast<char>(block >> 8); }
char lowCharacter(std::uint16_t block) { return static_cast<char>(block & 0xFF); }

}

void RdsDecoder::take(const RdsGroup &group)
{
    ++groupsTaken;
    for (const std::uint8_t errors : group.errors)
        ++blocksByErrors[errors & 0x03];
    const auto trusted = [&group](Block block) { return group.errors[block] <= mostCorrected; };
    if (trusted(A))
        programmeId = group.blocks[A];
    if (!trusted(B))
        return;
    const std::uint16_t blockB = group.blocks[B];
    programmeType = blockB >> 5 & 0x1F;
    const int type = blockB >> 12;
    const bool versionB = (blockB & 0x0800) != 0;
    if (type == 0 && trusted(D))
        takeServiceName(blockB, group.blocks[D]);
    if (type == 2)
        takeRadiotext(group, versionB);
}

void RdsDecoder::takeServiceName(std::uint16_t blockB, std::uint16_t blockD)
{
    Segment &segment = nameSegments[blockB & 0x03];
    const std::array<char, 2> characters{shown(static_cast<std::uint8_t>(highCharacter(blockD))),
                                         shown(static_cast<std::uint8_t>(lowCharacter(blockD)))};
    segment.seen = characters == segment.characters ? segment.seen + 1 : 1;
    segment.characters = characters;
    if (std::ranges::all_of(nameSegments, [](const Segment &each) { return each.seen >= 2; })) {
        std::string name;
        for (const Segment &each : nameSegments)
            name.append(each.characters.begin(), each.characters.end());
        serviceName = name;
    }
}

// Version A carries four characters a group in blocks C and D, 64 in all;
// version B two in block D, 32 in all.
void RdsDecoder::takeRadiotext(const RdsGroup &group, bool versionB)
{
    const bool flag = (group.blocks[B] & 0x0010) != 0;
    if (textStarted && flag != textFlag) {
        text.fill(std::nullopt);
        textEnd.reset();
    }
    textFlag = flag;
    textStarted = true;
    textLength = versionB ? text.size() / 2 : text.size();
    std::vector<std::optional<char>> characters;
    for (const Block block : versionB ? std::vector{D} : std::vector{C, D}) {
        const bool usable = group.errors[block] <= mostCorrected;
        for (const char character : {highCharacter(group.blocks[block]), lowCharacter(group.blocks[block])})
            characters.push_back(usable ? std::optional(character) : std::nullopt);
    }
    const std::size_t first = (group.blocks[B] & 0x0F) * characters.size();
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (characters[i] == endOfText)
            textEnd = std::min(textEnd.value_or(first + i), first + i);
        else if (characters[i])
            text[first + i] = shown(static_cast<std::uint8_t>(*characters[i]));
    }
}

std::optional<std::string> RdsDecoder::radiotext() const
{
    if (!text[0])
        return std::nullopt;
    std::string received;
    for (std::size_t i = 0; i < textEnd.value_or(text.size()) && text[i]; ++i)
        received += *text[i];
    return received.substr(0, received.find_last_not_of(' ') + 1);
}

bool RdsDecoder::radiotextWhole() const
{
    const std::size_t end = textEnd.value_or(textLength);
    return textStarted && std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end),
                                      [](const std::optional<char> &character) { return character.has_value(); });
}
