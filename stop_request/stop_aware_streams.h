#pragma once

#include <array>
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
// is put waits in the buffer until a flush or a full buffer.
class StopAwareOutput final : public std::streambuf {
public:
    StopAwareOutput(int writeTo, std::string called) : descriptor(writeTo), name(std::move(called))
    {
        setp(bytes.data(), bytes.data() + bytes.size());
    }

protected:
    int_type overflow(int_type byte) override;
    int sync() override;

private:
    // Writes out what the buffer holds, or throws.
    void writeOut();

    int descriptor;
    std::string name;
    std::array<char, 4096> bytes{};
};
