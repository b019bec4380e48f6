#pragma once

#include <optional>
#include <string>
#include <string_view>

// A port as the user names it on Windows: its name in messages and the path
// to open.
struct PortName {
    std::string name;
    std::string path;
};

// Any COM number, case-insensitive (com3 is COM3, and named so), or a device
// path such as \\.\CNCA0; none for anything else.
std::optional<PortName> portNamed(std::string_view argument);

// A system error code with the text Windows gives for it.
std::string systemMessage(unsigned long error);
