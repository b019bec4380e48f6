#include "bus_trace/bus_trace.h"

#include "bus_trace/bus_vcd.h"
#include "stop_request/test_pause.h"

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <unistd.h>
#include <utility>

namespace {

// FILE's name is taken as UTF-8, so that Windows, whose paths are UTF-16,
// gets every character of it; on Linux the bytes are the path as they stand.
std::filesystem::path pathOf(std::string_view name)
{
    return std::u8string(name.begin(), name.end());
}

// The C library's reason for the call that just failed: the file streams
// keep no error of their own.
std::error_code lastError()
{
    const int error = errno;
    return error != 0 ? std::error_code(error, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

// Windows takes a name such as COM2.vcd or nul for the device itself,
// whatever follows the first dot: a trace written there would go out of a
// serial port.
bool namesWindowsDevice([[maybe_unused]] const std::filesystem::path &file)
{
#ifdef _WIN32
    const std::wstring leaf = file.filename().native();
    std::wstring name = leaf.substr(0, leaf.find(L'.'));
    name.erase(name.find_last_not_of(L' ') + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t letter) { return std::towupper(letter); });
    const bool numbered = name.size() == 4 && std::iswdigit(name[3]);
    return name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL"
        || (numbered && (name.starts_with(L"COM") || name.starts_with(L"LPT")));
#else
    return false;
#endif
}

// Why FILE cannot be replaced by a trace, if it cannot: the rename would put
// the trace in place of a folder, a device or a pipe.
std::string whyNotAFile(const std::filesystem::path &file)
{
    if (namesWindowsDevice(file))
        return "Names a device, not a file";
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(file, ignored);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return {};
    if (std::filesystem::is_directory(status))
        return std::make_error_code(std::errc::is_a_directory).message();
    return "Not a regular file";
}

}

BusTrace::BusTrace(std::string_view programName, std::string name)
    : program(programName), shownName(std::move(name)), file(pathOf(shownName)),
      temporary(pathOf(shownName + "." + std::to_string(getpid()) + ".part"))
{
}

// As when a usage error ends the program after FILE was created.
BusTrace::~BusTrace()
{
    if (out.is_open())
        discard();
}

// A FILE that is no file is refused here, before the temporary beside it
// is made: its name might be a device's too.
bool BusTrace::create(std::ostream &errors)
{
    if (const std::string refusal = whyNotAFile(file); !refusal.empty()) {
        complain(errors, "cannot create the trace", refusal);
        return false;
    }
    errno = 0;
    out.open(temporary, std::ios::binary);
    if (out)
        return true;
    complain(errors, "cannot create the trace", lastError().message());
    return false;
}

int BusTrace::record(RSCOM &lines, const std::function<int(RSCOM &)> &work, std::ostream &errors,
                     const TraceClock &clock)
{
    TracedLines traced(lines, clock.now);
    const int status = work(traced);
    return write(traced.log(), status, errors, clock.name);
}

int BusTrace::write(const LineLog &log, int status, std::ostream &errors, std::string_view clockName)
{
    const std::string source = "Recorded by " + program + " from its line calls, on " + std::string(clockName) + ".";
    writeBusVcd(log, source, [this](std::string_view text) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        noteFailure();
    });
    pauseForTest("trace-write");
    if (finish())
        return status;
    complain(errors, "cannot write the trace", failure.message());
    return writeFailed;
}

void BusTrace::noteFailure()
{
    if (!out && !failure)
        failure = lastError();
}

// A write error may come to light only when the last of the text leaves the
// stream's buffer, at the flush or the close. The rename replaces a FILE
// that is there at once: rename(2) on Linux, MoveFileEx with
// MOVEFILE_REPLACE_EXISTING on Windows.
bool BusTrace::finish()
{
    out.flush();
    noteFailure();
    out.close();
    noteFailure();
    if (!failure)
        std::filesystem::rename(temporary, file, failure);
    if (!failure)
        return true;
    discard();
    return false;
}

void BusTrace::discard()
{
    out.close();
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
}

void BusTrace::complain(std::ostream &errors, std::string_view doing, std::string_view reason) const
{
    errors << program << ": " << doing << ' ' << shownName << ": " << reason << '\n';
}
