#pragma once

#include "bus_trace/traced_lines.h"
#include "port/rscom.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

// The clock of the line calls' times, if not the monotonic clock, and its
// name for the dump.
struct TraceClock {
    TracedLines::Clock now{};
    std::string_view name = "the monotonic clock";
};

// A program's --trace FILE: a record of every line call on the port it opens,
// written to FILE as a value change dump of the bus when the program ends.
//
// FILE's temporary, beside it and named after the process, is created at
// start, before any port is opened, so a FILE that cannot be written (a
// missing folder, no permission, a directory, a device) is refused before the
// bus moves. The dump goes into the temporary, which takes FILE's name only
// once it is whole, so a crash or a full disk never leaves half a trace under
// that name. Only the standard library is used, so that the Windows programs
// write their traces as the Linux ones do.
class BusTrace {
public:
    // The exit status of a program whose trace could not be written (EX_IOERR).
    static constexpr int writeFailed = 74;

    // `program` names the program in messages and in the dump; `file` is
    // FILE as given, in UTF-8 on Windows.
    BusTrace(std::string_view program, std::string file);
    // A trace never written leaves no temporary behind.
    ~BusTrace();
    BusTrace(const BusTrace &) = delete;
    BusTrace &operator=(const BusTrace &) = delete;

    // Creates FILE's temporary; if it cannot, says why on `errors` and gives false.
    bool create(std::ostream &errors);

    // Runs the program's work on the lines through a recorder, then writes the
    // trace. Gives the work's exit status, or writeFailed when the trace could
    // not be written, which it then says on `errors`: the work has ended in
    // order either way.
    int record(RSCOM &lines, const std::function<int(RSCOM &)> &work, std::ostream &errors,
               const TraceClock &clock = {});

    // The same for work that ends where record() cannot wait for it to
    // return, as a window when the Windows session ends: the recorder's log
    // written once the work has let go of the port. Gives `status`, or
    // writeFailed as record() does.
    int write(const LineLog &log, int status, std::ostream &errors, std::string_view clockName = TraceClock{}.name);

private:
    void noteFailure();
    bool finish();
    void discard();
    void complain(std::ostream &errors, std::string_view doing, std::string_view reason) const;

    std::string program;
    std::string shownName;
    std::filesystem::path file;
    std::filesystem::path temporary;
    std::ofstream out;
    std::error_code failure; // the write's first, the one a reader can act on
};
