#include "stop_request/stop_aware_streams.h"

#include "stop_request/stop_state.h"

#include <cerrno>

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
    return byte;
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
