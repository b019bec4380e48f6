#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The exit status of a usage error, a trace FILE that cannot be created among
// them: EX_USAGE, which Windows' headers lack.
inline constexpr int usageErrorStatus = 64;

// --trace FILE as every program that opens a port takes it.
struct TraceOption {
    std::optional<std::string> file{};
    bool fileMissing = false; // --trace came last, without its FILE
};

// What --help says of the option, under a heading of options.
inline constexpr std::string_view traceOptionHelp =
    "  --trace FILE  record every line call on the port and write the bus as the\n"
    "                tool drove and read it to FILE when the program ends, as a\n"
    "                value change dump for PulseView, GTKWave or sigrok-cli\n";

// Takes --trace and its FILE out of a program's arguments, wherever they stand.
template <typename Text>
TraceOption takeTraceOption(std::vector<Text> &arguments)
{
    for (auto option = arguments.begin(); option != arguments.end(); ++option) {
        if (std::string_view(*option) != "--trace")
            continue;
        if (option + 1 == arguments.end()) {
            arguments.erase(option);
            return {.fileMissing = true};
        }
        TraceOption taken{.file = std::string(*(option + 1))};
        arguments.erase(option, option + 2);
        return taken;
    }
    return {};
}
