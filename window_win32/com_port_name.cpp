/*
 * Turns what the user typed into a port's display name and open path, and a Windows error code
 * into readable text.
 */
#include "window_win32/com_port_name.h"

#include "port/wide_text_win32.h"

#include <algorithm>
#include <cctype>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

constexpr std::string_view devicePrefix = "\\\\.\\";

}

std::optional<PortName> portNamed(std::string_view argument)
{
    // A device path is kept as given and named by what follows the prefix: \\.\CNCA0 is named
    // CNCA0.
    if (argument.starts_with(devicePrefix) && argument.size() > devicePrefix.size())
        return PortName{std::string(argument.substr(devicePrefix.size())), std::string(argument)};
    std::string name(argument);
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // For a name shorter than three characters the digits are empty, and the name is refused.
    const std::string_view digits = std::string_view(name).substr(std::min<std::size_t>(3, name.size()));
    // One to three digits with no leading zero: COM3 and COM255 pass; COM0, COM03 and COM1000 do
    // not.
    if (!name.starts_with("COM") || digits.empty() || digits.size() > 3 || digits.front() == '0'
        || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return PortName{name, std::string(devicePrefix) + name};
}

std::string systemMessage(unsigned long error)
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string message = text ? utf8Text(text) : std::string();
    LocalFree(text);
    // Trailing line breaks and full stops are stripped, so the text can sit mid-sentence.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return "system error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}
