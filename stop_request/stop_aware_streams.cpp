#include "stop_request/stop_aware_streams.h"

#include "stop_request/stop_state.h"

#include <cerrno>
#include <iostream>
#include <string_view>

StopAwareInput::int_type StopAwareInput::underflow()
{
    const long count = readUnlessStopped(descriptor, bytes.data(), bytes.size());
    if (count < 0 && errno != ECANCELED)
        throw StreamFailure(errno, std::generic_category(), "cannot read " + name);
    if (count <= 0)
        return traits_type::eof();
    setg(bytes.data(), bytes.data(), bytes.data() + count);
    return traits_type::to_int_type(bytes.front());
}

StopAwareOutput::int_type StopAwareOutput::overflow(int_type byte)
{
    writeOut();
    if (traits_type::eq_int_type(byte, traits_type::eof()))
        return traits_type::not_eof(byte);
    *pptr() = traits_type::to_char_type(byte);
    pbump(1);
    if (eachLine && traits_type::to_char_type(byte) == '\n')
        writeOut();
    return byte;
}

std::streamsize StopAwareOutput::xsputn(const char *text, std::streamsize count)
{
    const std::streamsize put = std::streambuf::xsputn(text, count);
    if (eachLine && std::string_view(text, static_cast<std::size_t>(count)).find('\n') != std::string_view::npos)
        writeOut();
    return put;
}

int StopAwareOutput::sync()
{
    writeOut();
    return 0;
}

// What could not be written is dropped with the failure: the run ends on it,
// and a later flush must not write half a result after the failure's reason.
void StopAwareOutput::writeOut()
{
    const char *next = pbase();
    const char *const end = pptr();
    setp(bytes.data(), bytes.data() + bytes.size());
    while (next < end) {
        const long count = writeUnlessStopped(descriptor, next, static_cast<std::size_t>(end - next));
        if (count < 0)
            throw StreamFailure(errno, std::generic_category(), "cannot write " + name);
        next += count;
    }
}

// std::cerr is tied to std::cout, which it flushes before each message: once
// a write has failed, that flush would throw again before the reason could be
// said. Untied, the order stays, since each line of the report goes out as
// it ends.
StopAwareStandardOutput::StopAwareStandardOutput()
    : previous(std::cout.rdbuf(&output)), previousTie(std::cerr.tie(nullptr))
{
    std::cout.exceptions(std::ios::badbit);
}

// Whatever failed has been said, so a line left unended goes out if it can
// and the stream is handed back clean.
StopAwareStandardOutput::~StopAwareStandardOutput()
{
    std::cout.exceptions(std::ios::goodbit);
    std::cout.flush();
    std::cout.clear();
    std::cout.rdbuf(previous);
    std::cerr.tie(previousTie);
}
