#include "receiver_cli/ctl_command.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// An FM frequency below this is in MHz, from it on in the chip's 10 kHz units.
constexpr double fmUnitsFrom = 1000;
constexpr int loudest = 63;

using Parsed = std::variant<CtlCommand, CommandRefusal>;

CommandRefusal refused(std::string reason) { return {std::move(reason)}; }

// The whole word as a finite number, nothing after it.
std::optional<double> number(std::string_view word)
{
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The frequency in the band's units, on the chip's raster (10 kHz in FM,
// 1 kHz in AM) and inside the band.
Parsed tuneCommand(Waveband band, std::string_view word)
{
    const std::optional<double> given = number(word);
    const WavebandPlan &plan = planOf(band);
    const std::string_view bandName = band == Waveband::FM ? "FM" : "AM";
    if (!given)
        return refused("\"" + std::string(word) + "\" is no frequency");
    const double units = band == Waveband::FM && *given < fmUnitsFrom ? *given * 100 : *given;
    const double channel = std::round(units);
    if (std::abs(units - channel) > 1e-6)
        return refused(std::string(word) + " lies between the " + std::string(bandName) + " channels of "
                       + (band == Waveband::FM ? "10 kHz" : "1 kHz"));
    if (channel < plan.bottom || channel > plan.top)
        return refused(std::string(word) + " is outside the " + std::string(bandName) + " band, "
                       + (band == Waveband::FM ? "87.5 to 108 MHz" : "520 to 1710 kHz"));
    return CtlCommand{.kind = CtlCommand::Kind::Tune, .band = band, .frequency = static_cast<unsigned>(channel)};
}

Parsed bandCommand(Waveband band, std::span<const std::string_view> words)
{
    using Kind = CtlCommand::Kind;
    struct Plain {
        std::string_view word;
        Kind kind;
    };
    static constexpr std::array<Plain, 5> plain{{
        {"status", Kind::Status}, {"scan", Kind::Scan}, {"rds", Kind::Rds}, {"watch", Kind::Watch},
        {"", Kind::PowerUp}}};
    const std::string_view word = words.empty() ? "" : words.front();
    const auto argument = words.size() == 2 ? std::optional(words[1]) : std::nullopt;
    if (words.size() > 2 || (words.size() == 2 && word != "tune" && word != "seek"))
        return refused("too many words after \"" + std::string(word) + "\"");
    if (word == "tune")
        return argument ? tuneCommand(band, *argument) : refused("tune needs a frequency");
    if (word == "seek") {
        if (!argument || (*argument != "up" && *argument != "down"))
            return refused("seek needs up or down");
        return CtlCommand{.kind = Kind::Seek, .band = band, .up = *argument == "up"};
    }
    for (const Plain &each : plain) {
        if (each.word != word)
            continue;
        if (each.kind == Kind::Rds && band == Waveband::AM)
            return refused("RDS is sent in FM only");
        return CtlCommand{.kind = each.kind, .band = band};
    }
    return refused("unknown command \"" + std::string(word) + "\"");
}

Parsed volumeCommand(std::span<const std::string_view> words)
{
    if (words.size() != 1)
        return refused("volume needs one number, 0 to 63");
    int volume = -1;
    const std::string_view word = words.front();
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), volume);
    if (error != std::errc{} || end != word.data() + word.size() || volume < 0 || volume > loudest)
        return refused("volume " + std::string(word) + " is outside 0 to 63");
    return CtlCommand{.kind = CtlCommand::Kind::Volume, .volume = volume};
}

}

const std::string_view commandSummary = "  fm | am                 power up for the band and report where it stands\n"
                                        "  fm tune MHZ|10KHZ       tune, e.g. 94.1 or 9410; am tune KHZ, e.g. 1010\n"
                                        "  fm | am seek up|down    seek the next station; stops at the band's edge\n"
                                        "  fm | am status          frequency, valid, signal strength, SNR; in FM also\n"
                                        "                          stereo, blend, multipath and frequency offset\n"
                                        "  fm | am scan            every station of the band, from its bottom\n"
                                        "  fm rds                  RDS of the station tuned: name, RadioText, PI, PTY\n"
                                        "  fm | am watch           signal strength and SNR in place, until Ctrl+C\n"
                                        "  volume N                volume 0 to 63\n"
                                        "  revision                the chip's part number, firmware and revision\n";

Parsed parseCommand(std::span<const std::string_view> words)
{
    if (words.empty())
        return refused("no command");
    const std::string_view first = words.front();
    const auto rest = words.subspan(1);
    if (first == "fm")
        return bandCommand(Waveband::FM, rest);
    if (first == "am")
        return bandCommand(Waveband::AM, rest);
    if (first == "volume")
        return volumeCommand(rest);
    if (first == "revision" && rest.empty())
        return CtlCommand{.kind = CtlCommand::Kind::Revision};
    return refused("unknown command \"" + std::string(first) + "\"");
}

std::optional<Parsed> parseCommandLine(std::string_view line)
{
    std::vector<std::string_view> words;
    constexpr std::string_view blanks = " \t\r\n";
    for (std::size_t start = line.find_first_not_of(blanks); start != std::string_view::npos;) {
        const std::size_t end = std::min(line.find_first_of(blanks, start), line.size());
        words.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(blanks, end);
    }
    if (words.empty())
        return std::nullopt;
    return parseCommand(words);
}
