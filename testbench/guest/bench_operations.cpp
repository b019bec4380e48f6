#include "testbench/guest/bench_operations.h"

#include "tuner/tuner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

// Longer than the chip is busy after any command (110 ms after a power-up,
// 80 ms for an AM tune), and short beside a person's pause between clicks.
constexpr double pauseBetweenClicks = 200;

// How long wait-for waits for its path: the kernel names a replugged
// adapter's tty once it has enumerated it, well within a second even in a
// guest without KVM; a name that has not come by then is not coming.
constexpr auto pathWaitLimit = std::chrono::seconds(10);
constexpr auto pathPollInterval = std::chrono::milliseconds(10);

// What an operation acts on: the tuner behind the buttons and the port buttons.
struct Controls {
    Tuner &tuner;
    PortSelection &selection;
};

// Runs an operation with its number or path; gives what it showed, or nothing.
using Action = std::string (*)(Controls &controls, const BenchOperation &operation);

enum class Argument { None, Number, Path };
// How operationNames shows each argument, in Argument's order.
constexpr std::array<std::string_view, 3> argumentNames{"", " N", " PATH"};

struct OperationKind {
    std::string_view name;
    Argument argument;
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

// Nothing once the path exists; that it never came, past the limit.
std::string waitForPath(const std::string &path)
{
    const auto deadline = std::chrono::steady_clock::now() + pathWaitLimit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return "not there after " + std::to_string(pathWaitLimit.count()) + " s";
        std::this_thread::sleep_for(pathPollInterval);
    }
    return {};
}

// The operation as an action takes it: its number or path.
using Operation = const BenchOperation &;
constexpr std::array<OperationKind, 10> kinds{{
    {"fm-power-up", Argument::None, [](Controls &c, Operation) { c.tuner.FM_Power_Up(); return std::string(); }},
    {"am-power-up", Argument::None, [](Controls &c, Operation) { c.tuner.AM_Power_Up(); return std::string(); }},
    {"fm-tune", Argument::Number,
     [](Controls &c, Operation o) { c.tuner.FM_Tune_Freq(o.number); return std::string(); }},
    {"am-tune", Argument::Number,
     [](Controls &c, Operation o) { c.tuner.AM_Tune_Freq(o.number); return std::string(); }},
    {"fm-seek", Argument::None, [](Controls &c, Operation) { return std::to_string(c.tuner.seekUp(Tuner::FM)); }},
    {"am-seek", Argument::None, [](Controls &c, Operation) { return std::to_string(c.tuner.seekUp(Tuner::AM)); }},
    {"volume", Argument::Number,
     [](Controls &c, Operation o) { c.tuner.Set_Volume(static_cast<int>(o.number)); return std::string(); }},
    {"revision", Argument::None, [](Controls &c, Operation) { return hexBytes(c.tuner.revision()); }},
    // A click on the port button already chosen: close, then open again.
    {"reopen", Argument::None,
     [](Controls &c, Operation) { c.selection.Open_Port(benchComPort); return std::string(); }},
    {"wait-for", Argument::Path, [](Controls &, Operation o) { return waitForPath(o.path); }},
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

// Keeps the word after an operation's name as its number or its path; false
// when a number is wanted and the word is none.
bool takeArgument(Argument argument, std::string_view word, BenchOperation &operation)
{
    if (argument == Argument::Path) {
        operation.path = word;
        return true;
    }
    const auto number = numberIn(word);
    operation.number = number.value_or(0);
    return number.has_value();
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
        BenchOperation operation{kind->name, 0, {}, std::string(*word)};
        if (kind->argument != Argument::None) {
            if (word + 1 == words.end() || !takeArgument(kind->argument, *(word + 1), operation)) {
                wrong = *word;
                return std::nullopt;
            }
            operation.words += " " + std::string(*++word);
        }
        operations.push_back(std::move(operation));
    }
    return operations;
}

std::string operationNames()
{
    std::string names;
    for (const OperationKind &kind : kinds) {
        names += (names.empty() ? "" : " ") + std::string(kind.name);
        names += argumentNames[static_cast<std::size_t>(kind.argument)];
    }
    return names;
}

void runOperations(std::span<const BenchOperation> operations, RSCOM &port, PortSelection &selection,
                   std::ostream &out)
{
    Tuner tuner(port);
    Controls controls{tuner, selection};
    for (const BenchOperation &operation : operations) {
        const std::string shown = kindNamed(operation.name)->run(controls, operation);
        out << operation.words << (shown.empty() ? "" : ": " + shown) << std::endl;
        port.DELAY(pauseBetweenClicks);
    }
}
