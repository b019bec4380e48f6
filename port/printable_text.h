#pragma once

#include <string>
#include <string_view>

// Text that came from outside the program (a line typed or piped in, a
// process's name, a device's name) as a terminal may be shown it: control
// characters, C0, DEL and C1 alike, and bytes that are no UTF-8, each as
// \xNN, so that nobody can retitle, clear or move a user's terminal through
// a name or a line. Every other character, UTF-8 beyond ASCII included, stays.
std::string printableText(std::string_view text);
