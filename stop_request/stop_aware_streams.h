#pragma once

#include <array>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

// A console program's standard input and output whose waits a stop request
// ends at once: a read that waits for a line nobody types (a terminal, a pipe
// whose writer stays open) and a write that waits on a full pipe nobody reads
// would otherwise hold the program past Ctrl+C or a shutdown's SIGTERM, since
// the handlers restart the calls they interrupt so that the line driver's are
// never cut short. On Linux the wait is a poll on the descriptor and the stop
// request together; on Windows the console event cancels a read of main's.
//
// A read or a write that fails throws StreamFailure, its what() a sentence
// naming the stream and the system's reason. A stop ends a read as the end of
// the input, and gives up a write that must wait, with the reason
// ECANCELED; the caller asks stopRequested() before it calls either a failure.
class StreamFailure : public std::system_error {
public:
    using std::system_error::system_error;
};

// Reads a descriptor: standard input (0), called "standard input".
class StopAwareInput final : public std::streambuf {
public:
    StopAwareInput(int readFrom, std::string called) : descriptor(readFrom), name(std::move(called)) {}

protected:
    int_type underflow() override;

private:
    int descriptor;
    std::string name;
    std::array<char, 4096> bytes{};
};

// Writes a descriptor: standard output (1), called "standard output". What
// is put waits in the buffer until a flush or a full buffer, or, for a
// report a person watches line by line, until the end of its line.
class StopAwareOutput final : public std::streambuf {
public:
    enum class Flush { WhenAsked, EachLine };

    StopAwareOutput(int writeTo, std::string called, Flush flush = Flush::WhenAsked)
        : descriptor(writeTo), name(std::move(called)), eachLine(flush == Flush::EachLine)
    {
        setp(bytes.data(), bytes.data() + bytes.size());
    }

protected:
    int_type overflow(int_type byte) override;
    std::streamsize xsputn(const char *text, std::streamsize count) override;
    int sync() override;

private:
    // Writes out what the buffer holds, or throws.
    void writeOut();

    int descriptor;
    std::string name;
    bool eachLine;
    std::array<char, 4096> bytes{};
};

// std::cout written through a StopAwareOutput on standard output while this
// lives, for a program whose report goes to std::cout from many places: each
// line goes out as it ends, so a person watching sees every line as it is
// made, and a write that fails throws StreamFailure out of the `<<`.
class StopAwareStandardOutput {
public:
    StopAwareStandardOutput();
    ~StopAwareStandardOutput();
    StopAwareStandardOutput(const StopAwareStandardOutput &) = delete;
    StopAwareStandardOutput &operator=(const StopAwareStandardOutput &) = delete;

private:
    StopAwareOutput output{1, "standard output", StopAwareOutput::Flush::EachLine};
    std::streambuf *previous;
    std::ostream *previousTie;
};
