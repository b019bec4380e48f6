/*
 * Maps a port name to a COM index or to a device path. comDevicePath appends the one accepted
 * framing and reuses comPortIndex, so "COM3" gives index 2 and "/dev/ttyUSB0".
 */
#include "port/port_settings.h"

std::optional<std::size_t> comPortIndex(std::string_view settings)
{
    constexpr std::string_view name = "COM";
    constexpr std::string_view framing = ":9600,N,8,1";
    if (settings.size() != name.size() + 1 + framing.size() || !settings.starts_with(name)
        || !settings.ends_with(framing))
        return std::nullopt;

    const int number = settings[name.size()] - '0';
    if (number < 1 || number > static_cast<int>(comPortCount))
        return std::nullopt;
    return static_cast<std::size_t>(number - 1);
}

std::optional<std::string> comDevicePath(std::string_view port)
{
    if (const auto index = comPortIndex(std::string(port) + ":9600,N,8,1"))
        return builtInComDevices[*index];
    // Any other text with a slash passes as a path, but one beginning with '-' is refused.
    if (!port.starts_with('-') && port.find('/') != std::string_view::npos)
        return std::string(port);
    return std::nullopt;
}
