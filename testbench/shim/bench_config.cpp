/*
 * Reads the TANDREL_BENCH text into ports: parseBenchConfig cuts it at commas and hands each item
 * to parsePort, which takes the path before the first '=' and looks up the named fault. The first
 * bad item sets the error and empties the ports, so a config is either whole or an error.
 */
#include "testbench/shim/bench_config.h"

#include "sim/named_faults.h"

#include <algorithm>
#include <utility>

namespace {

// One "PATH[=FAULT]" item; false, with the error set, if it is not one.
bool parsePort(std::string_view item, BenchConfig &config)
{
    // With no '=', equals is npos and the whole item becomes the path.
    const std::size_t equals = item.find('=');
    const std::string_view path = item.substr(0, equals);
    if (path.empty()) {
        config.error = "an item without a device path: \"" + std::string(item) + "\"";
        return false;
    }
    BenchPortConfig port{std::string(path), {}};
    if (equals != std::string_view::npos) {
        const std::string_view name = item.substr(equals + 1);
        const auto faults = faultNamed(name);
        if (!faults) {
            config.error = "no such fault \"" + std::string(name) + "\" for " + port.path
                + " (tandrel-check --help lists them)";
            return false;
        }
        port.faults = *faults;
    }
    config.ports.push_back(std::move(port));
    return true;
}

}

BenchConfig parseBenchConfig(std::string_view text)
{
    BenchConfig config;
    if (text.empty()) {
        config.error = "no device path given";
        return config;
    }
    // The `<=` makes a trailing or doubled comma yield an empty item, which fails for lack of a
    // path: "a," gives "a", then "".
    for (std::size_t start = 0; start <= text.size();) {
        // With no comma left, find gives npos; clamping to the size lets the last item run to the
        // end, and start becomes size + 1, ending the loop.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (!parsePort(text.substr(start, comma - start), config)) {
            config.ports.clear();
            return config;
        }
        start = comma + 1;
    }
    return config;
}
