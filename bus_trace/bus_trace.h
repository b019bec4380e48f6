#pragma once

#include "bus_trace/traced_lines.h"
#include "port/rscom.h"

#include <filesystem>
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
// FILE's temporary is created at start, before any port is opened, so a FILE
// that cannot be written (a missing folder, no permission, a directory, a
// device) is refused before the bus moves. The dump goes into the temporary,
// which takes FILE's name only once it is whole, so a crash, a full disk or a
// file-size limit never leaves half a trace under that name.
//
// The temporary lies in FILE's folder, for the rename, which may be shared
// with other users: its name is short and random (".tandrel-" and eight
// letters and digits), and it is created as a new file or not at all, never
// through a link or a file someone else put there under that name. A short
// name also leaves a FILE name as long as the folder allows its own.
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
    void noteFailure(std::error_code error);
    bool finish();
    void discard();
    void complain(std::ostream &errors, std::string_view doing, std::string_view reason) const;

    std::string program;
    std::string shownName;
    std::filesystem::path file;
    std::filesystem::path temporary;
    int descriptor = -1; // the temporary's, while it is open
    std::error_code failure; // the write's first, the one a reader can act on
};
