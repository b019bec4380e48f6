#include "bus_trace/bus_trace.h"

#include "bus_trace/bus_vcd.h"

BusTrace::BusTrace(std::string_view programName, const std::string &path)
    : program(programName), file(QString::fromStdString(path))
{
}

bool BusTrace::create(std::ostream &errors)
{
    if (file.open(QIODevice::WriteOnly))
        return true;
    complain(errors, "cannot create the trace");
    return false;
}

int BusTrace::record(RSCOM &lines, const std::function<int(RSCOM &)> &work, std::ostream &errors, const TraceClock &clock)
{
    TracedLines traced(lines, clock.now);
    const int status = work(traced);

    const std::string source = "Recorded by " + program + " from its line calls, on " + std::string(clock.name) + ".";
    writeBusVcd(traced.log(), source, [this](std::string_view text) {
        file.write(text.data(), static_cast<qint64>(text.size()));
    });
    return finish(errors) ? status : writeFailed;
}

// QSaveFile remembers a write that failed, and its commit then fails with the
// reason; the dump's pieces are smaller than its buffer, so a short write is
// always one that failed. Its commit overlooks a failure of its own last
// flush, though, so the text is flushed first; and a flush that wrote part of
// the text before the disk was full fails without a reason, where a second one
// fails at once and says why. The temporary of a file that failed goes when
// the file is closed.
bool BusTrace::finish(std::ostream &errors)
{
    if ((file.flush() || file.flush()) && file.commit())
        return true;
    complain(errors, "cannot write the trace");
    file.cancelWriting();
    return false;
}

void BusTrace::complain(std::ostream &errors, std::string_view doing) const
{
    errors << program << ": " << doing << ' ' << file.fileName().toStdString() << ": "
           << file.errorString().toStdString() << '\n';
}
