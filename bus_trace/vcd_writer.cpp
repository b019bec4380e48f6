#include "bus_trace/vcd_writer.h"

#include <algorithm>
#include <utility>

namespace {

// The short identifier by which the dump refers to a signal: printable
// characters from '!' on.
char codeOf(std::size_t signal)
{
    return static_cast<char>('!' + signal);
}

// The text goes out in pieces of about this size rather than a line at a time.
constexpr std::size_t pieceSize = 4096;

}

VcdWriter::VcdWriter(Sink textSink, const Header &header, std::span<const Signal> dumped)
    : sink(std::move(textSink))
{
    if (!header.date.empty())
        text.append("$date ").append(header.date).append(" $end\n");
    text.append("$version ").append(header.version).append(" $end\n");
    if (!header.comment.empty())
        text.append("$comment\n").append(header.comment).append("\n$end\n");
    text.append("$timescale 1 us $end\n$scope module ").append(header.scope).append(" $end\n");
    for (std::size_t signal = 0; signal < dumped.size(); ++signal)
        text.append("$var wire 1 ").append(1, codeOf(signal)).append(" ").append(dumped[signal].name).append(" $end\n");
    text.append("$upscope $end\n$enddefinitions $end\n#0\n");
    for (std::size_t signal = 0; signal < dumped.size(); ++signal) {
        written.push_back(dumped[signal].start);
        text.append(1, dumped[signal].start).append(1, codeOf(signal)).append("\n");
    }
    pending = written;
}

long long VcdWriter::stampOf(std::chrono::nanoseconds at)
{
    return std::chrono::round<std::chrono::microseconds>(at + leadIn).count();
}

void VcdWriter::set(std::size_t signal, char level, std::chrono::nanoseconds at)
{
    const long long changeStamp = stampOf(at);
    if (changeStamp > stamp) {
        writePending();
        stamp = changeStamp;
    }
    pending[signal] = level;
}

// Readers take a level as lasting until the next stamp, so the dump ends a
// lead-in after its last change at the earliest.
void VcdWriter::finish(std::chrono::nanoseconds end)
{
    writePending();
    const long long endStamp = std::max(lastStamp + leadIn.count(), stampOf(end));
    if (endStamp > lastStamp)
        text.append("#").append(std::to_string(endStamp)).append("\n");
    sink(text);
    text.clear();
}

// A stamp goes out only with a level that differs from the dump's.
void VcdWriter::writePending()
{
    for (std::size_t signal = 0; signal < pending.size(); ++signal) {
        if (pending[signal] == written[signal])
            continue;
        if (lastStamp != stamp) {
            text.append("#").append(std::to_string(stamp)).append("\n");
            lastStamp = stamp;
        }
        written[signal] = pending[signal];
        text.append(1, pending[signal]).append(1, codeOf(signal)).append("\n");
    }
    if (text.size() >= pieceSize) {
        sink(text);
        text.clear();
    }
}
