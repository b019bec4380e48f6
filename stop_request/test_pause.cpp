/*
 * Reads TANDREL_TEST_PAUSE as a comma-separated list of moment names and pauses at a listed moment
 * until stopRequestCount rises or 30 s pass, polling every millisecond. TestPauseLines passes
 * every port call straight through, and it tells stderr of OPENCOM, CLOSECOM and TXD. It names
 * each TXD call with a nonzero state as the next moment.
 */
#include "stop_request/test_pause.h"

#include "stop_request/stop_request.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto longestPause = 30s;

std::string_view askedMoments()
{
    const char *moments = std::getenv("TANDREL_TEST_PAUSE");
    return moments ? moments : "";
}

bool asked(std::string_view moment)
{
    // Commas around both the list and the moment make only whole names match: with txd-on-12
    // listed, ",txd-on-1," is not found in ",txd-on-12,".
    const std::string listed = "," + std::string(askedMoments()) + ",";
    return listed.find("," + std::string(moment) + ",") != std::string::npos;
}

void tell(std::string_view text)
{
    std::cerr << "test lines: " << text << std::endl;
}

}

bool testPauseAsked()
{
    return !askedMoments().empty();
}

// A request that came before the pause does not end it: the test's signal is
// the one sent while the program waits here.
void pauseForTest(std::string_view moment)
{
    if (!asked(moment))
        return;
    const int before = stopRequestCount();
    std::cerr << "test pause: " << moment << std::endl;
    const auto until = std::chrono::steady_clock::now() + longestPause;
    while (stopRequestCount() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
}

std::int16_t TestPauseLines::OPENCOM(const char *settings)
{
    const std::int16_t opened = port.OPENCOM(settings);
    tell(std::string("OPENCOM ") + (opened != 0 ? "opened" : "failed"));
    return opened;
}

void TestPauseLines::CLOSECOM()
{
    port.CLOSECOM();
    tell("CLOSECOM");
}

void TestPauseLines::TXD(std::int32_t state)
{
    port.TXD(state);
    tell(state != 0 ? "TXD 1" : "TXD 0");
    // The count rises before the pause and only for a nonzero state, so the first such call is
    // txd-on-1, the second txd-on-2.
    if (state != 0)
        pauseForTest("txd-on-" + std::to_string(++resets));
}
