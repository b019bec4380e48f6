/*
 * Keeps the first stop's signal number and a count of all requests in lock-free atomics: noteStop,
 * called from the handlers, writes them, and the other functions only read them, except
 * forgetStopRequest.
 */
#include "stop_request/stop_request.h"

#include "stop_request/stop_state.h"

#include <atomic>

namespace {

// Lock-free atomics are the only shared state a signal handler may touch.
std::atomic<int> firstSignal{0};
std::atomic<int> requests{0};
static_assert(std::atomic<int>::is_always_lock_free);

}

void noteStop(int signal)
{
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    requests.fetch_add(1);
}

int stopSignal()
{
    return firstSignal.load();
}

bool stopRequested()
{
    return stopSignal() != 0;
}

int stopRequestCount()
{
    return requests.load();
}

int stopStatus()
{
    return stopRequested() ? 128 + stopSignal() : 0;
}

void forgetStopRequest()
{
    // Only the signal number is cleared; the count keeps rising, which pauseForTest relies on to
    // see a new request.
    firstSignal.store(0);
}
