#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One-bit signals over time as a value change dump, the text that waveform
// viewers (GTKWave) and logic analyser software (PulseView, sigrok-cli) read.
// Times go out in whole microseconds, the dump's one timescale: fine enough
// for bus steps 20 us apart.
//
// The dump opens with every signal's starting level at time 0 and stamps each
// change a lead-in later than it happened, as a logic analyser keeps samples
// from before its trigger, so that a change at the very start still shows as
// an edge.
class VcdWriter {
public:
    // Where the text goes, a piece at a time.
    using Sink = std::function<void(std::string_view text)>;

    // Levels are '0', '1', or 'x' for one not known.
    struct Signal {
        std::string_view name;
        char start;
    };

    struct Header {
        std::string_view date{}; // none if empty
        std::string_view version{};
        std::string_view comment{}; // lines; none if empty
        std::string_view scope{}; // the module that holds the signals
    };

    static constexpr std::chrono::microseconds leadIn{20};

    // Writes the header, the signals and their starting levels.
    VcdWriter(Sink sink, const Header &header, std::span<const Signal> dumped);

    // The signal's level from `at` on, `at` counted from the start and never
    // going back. Within one microsecond the last level a signal takes is the
    // one written.
    void set(std::size_t signal, char level, std::chrono::nanoseconds at);
    // The last levels hold until `end`, and at least a lead-in, so that a
    // reader sees them last for a while; then the rest of the text goes to
    // the sink.
    void finish(std::chrono::nanoseconds end);

private:
    static long long stampOf(std::chrono::nanoseconds at);
    void writePending();

    Sink sink;
    std::string text;
    std::vector<char> written; // each signal's level as the dump has it
    std::vector<char> pending; // each signal's level at the stamp not yet written
    long long stamp = 0; // the microsecond that the pending levels belong to
    long long lastStamp = 0; // the last one written out
};
