#include "driver_checks/bench_operations.h"

#include "tuner/tuner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace {

// Longer than the chip is busy after any command (110 ms after a power-up,
// 80 ms for an AM tune), and short beside a person's pause between clicks.
constexpr double pauseBetweenClicks = 200;

// What an operation acts on: the tuner behind the buttons and the port buttons.
struct Controls {
    Tuner &tuner;
    PortSelection &selection;
};

// Runs an operation with its number; gives what it showed, or nothing.
using Action = std::string (*)(Controls &controls, double number);

struct OperationKind {
    std::string_view name;
    bool takesNumber;
    Action run;
};

std::string hexBytes(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        text += (text.empty() ? "" : " ") + std::string(hex);
    }
    return text;
}

constexpr std::array<OperationKind, 9> kinds{{
    {"fm-power-up", false, [](Controls &c, double) { c.tuner.FM_Power_Up(); return std::string(); }},
    {"am-power-up", false, [](Controls &c, double) { c.tuner.AM_Power_Up(); return std::string(); }},
    {"fm-tune", true, [](Controls &c, double f) { c.tuner.FM_Tune_Freq(f); return std::string(); }},
    {"am-tune", true, [](Controls &c, double f) { c.tuner.AM_Tune_Freq(f); return std::string(); }},
    {"fm-seek", false, [](Controls &c, double) { return std::to_string(c.tuner.seekUp(Tuner::FM)); }},
    {"am-seek", false, [](Controls &c, double) { return std::to_string(c.tuner.seekUp(Tuner::AM)); }},
    {"volume", true, [](Controls &c, double v) { c.tuner.Set_Volume(static_cast<int>(v)); return std::string(); }},
    {"revision", false, [](Controls &c, double) { return hexBytes(c.tuner.revision()); }},
    // A click on the port button already chosen: close, then open again.
    {"reopen", false, [](Controls &c, double) { c.selection.Open_Port(benchComPort); return std::string(); }},
}};

const OperationKind *kindNamed(std::string_view name)
{
    const auto found = std::ranges::find(kinds, name, &OperationKind::name);
    return found == kinds.end() ? nullptr : &*found;
}

std::optional<double> numberIn(std::string_view word)
{
    double number = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return number;
}

}

std::optional<std::vector<BenchOperation>> parseOperations(std::span<const std::string_view> words,
                                                           std::string &wrong)
{
    std::vector<BenchOperation> operations;
    for (auto word = words.begin(); word != words.end(); ++word) {
        const OperationKind *kind = kindNamed(*word);
        if (!kind) {
            wrong = *word;
            return std::nullopt;
        }
        BenchOperation operation{kind->name, 0, std::string(*word)};
        if (kind->takesNumber) {
            const auto number = word + 1 != words.end() ? numberIn(*(word + 1)) : std::nullopt;
            if (!number) {
                wrong = *word;
                return std::nullopt;
            }
            operation.number = *number;
            operation.words += " " + std::string(*++word);
        }
        operations.push_back(std::move(operation));
    }
    return operations;
}

std::string operationNames()
{
    std::string names;
    for (const OperationKind &kind : kinds)
        names += (names.empty() ? "" : " ") + std::string(kind.name) + (kind.takesNumber ? " N" : "");
    return names;
}

void runOperations(std::span<const BenchOperation> operations, RSCOM &port, PortSelection &selection,
                   std::ostream &out)
{
    Tuner tuner(port);
    Controls controls{tuner, selection};
    for (const BenchOperation &operation : operations) {
        const std::string shown = kindNamed(operation.name)->run(controls, operation.number);
        out << operation.words << (shown.empty() ? "" : ": " + shown) << '\n';
        port.DELAY(pauseBetweenClicks);
    }
}
