#include "port/console_devices.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/sysmacros.h>

namespace {

// A whole decimal number, nothing before or after it.
std::optional<unsigned> number(std::string_view digits)
{
    unsigned value = 0;
    const char *end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

// "4:64" as a device number.
std::optional<dev_t> deviceNumber(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto majorNumber = number(text.substr(0, colon));
    const auto minorNumber = number(text.substr(colon + 1));
    if (!majorNumber || !minorNumber)
        return std::nullopt;
    return makedev(*majorNumber, *minorNumber);
}

}

std::vector<dev_t> parseConsoleDevices(std::istream &consoles)
{
    std::vector<dev_t> devices;
    for (std::string line; std::getline(consoles, line);) {
        std::istringstream words(line);
        std::string lastWord;
        for (std::string word; words >> word;)
            lastWord = word;
        if (const auto device = deviceNumber(lastWord))
            devices.push_back(*device);
    }
    return devices;
}

std::vector<dev_t> consoleDevices()
{
    std::ifstream list("/proc/consoles");
    return parseConsoleDevices(list);
}
