#pragma once

#include "bus_trace/bus_trace.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// What tells one window program from the other in its --help.
struct WindowProgram {
    std::string_view name;
    std::string_view summary; // a paragraph, lines ending in newlines
};

// What the window's toolkit brings to the command line and to the program's
// end: Qt's own options and the signals that close its window on Linux; the
// end of the session on Windows.
struct WindowToolkit {
    std::string_view usage{}; // after the program's own options in the usage line
    std::string_view help{}; // a paragraph of --help, lines ending in newlines; none if empty
    // What besides closing the window ends the program, for --help's exit
    // status: wrapped to follow "0 the window was closed, or " within 80 columns.
    std::string_view endings{};
};

// The window programs' own options, taken before the toolkit starts, so that
// neither needs a display: --help, and --trace FILE, whose file is created
// here, so that a FILE that cannot be is refused before any port opens.
// Takes them out of `arguments` (the program's name first) and leaves the
// toolkit's. Gives the exit status if the program ends here: 0 after --help,
// 64 for a usage error or a FILE that cannot be created.
std::optional<int> takeWindowOptions(std::vector<std::string> &arguments, const WindowProgram &program,
                                     const WindowToolkit &toolkit, std::optional<BusTrace> &trace,
                                     std::ostream &out, std::ostream &errors);

// Says what is wrong and how the program is called; gives 64.
int windowUsageError(std::string_view complaint, const WindowProgram &program, const WindowToolkit &toolkit,
                     std::ostream &errors);
