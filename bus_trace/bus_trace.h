#pragma once

#include "bus_trace/traced_lines.h"
#include "port/rscom.h"

#include <QSaveFile>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

// The clock of the line calls' times, if not the monotonic clock, and its
// name for the dump.
struct TraceClock {
    TracedLines::Clock now{};
    std::string_view name = "the monotonic clock";
};

// A program's --trace FILE: a record of every line call on the port it opens,
// written to FILE as a value change dump of the bus when the program ends.
//
// FILE is created at start, before any port is opened, so a FILE that cannot
// be written (a missing folder, no permission, a directory) is refused before
// the bus moves. The dump goes into a temporary file beside FILE that takes
// FILE's name only once it is whole, so a crash or a full disk never leaves
// half a trace under that name.
class BusTrace {
public:
    // The exit status of a program whose trace could not be written (EX_IOERR).
    static constexpr int writeFailed = 74;

    // `program` names the program in messages and in the dump.
    BusTrace(std::string_view program, const std::string &file);

    // Creates FILE's temporary; if it cannot, says why on `errors` and gives false.
    bool create(std::ostream &errors);

    // Runs the program's work on the lines through a recorder, then writes the
    // trace. Gives the work's exit status, or writeFailed when the trace could
    // not be written, which it then says on `errors`: the work has ended in
    // order either way.
    int record(RSCOM &lines, const std::function<int(RSCOM &)> &work, std::ostream &errors,
               const TraceClock &clock = {});

private:
    bool finish(std::ostream &errors);
    void complain(std::ostream &errors, std::string_view doing) const;

    std::string program;
    QSaveFile file;
};
