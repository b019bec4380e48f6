// How long a bus step takes on a real port: a line change or a CTS read
// through the line driver, and the 0.02 ms wait after it. Runs the chip's
// revision query again and again, as tandrel-check's bus speed check does,
// times every step and every line call, and prints a markdown table. A step
// must never take less than 20 us, whatever the port; how much more it takes
// is the port's and the machine's share.
//
//   port_step_benchmark COM2 [QUERIES]
//
// The port's chip is powered up once for FM, as the FM button does, then
// queried QUERIES times (15 by default, about 5,000 steps). Written for the
// Windows build, where the line driver is the communications API.

#include "port/native_port_lines.h"
#include "tuner/tuner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Microseconds = std::chrono::duration<double, std::micro>;

constexpr double busStepMs = 0.02;

// The port as the bus master drives it, timing each line call and each step:
// from the start of a line call to the end of the bus-step wait after it. A
// bus-step wait that follows another wait instead of a line call (the byte
// output has one before the acknowledge clock) is no step of its own.
class TimedLines final : public RSCOM {
public:
    explicit TimedLines(RSCOM &timed) : port(timed) {}

    std::int16_t OPENCOM(const char *settings) override { return port.OPENCOM(settings); }
    void CLOSECOM() override { port.CLOSECOM(); }
    void DTR(std::int32_t state) override { timeCall([&] { port.DTR(state); }); }
    void RTS(std::int32_t state) override { timeCall([&] { port.RTS(state); }); }
    void TXD(std::int32_t state) override { timeCall([&] { port.TXD(state); }); }
    std::int16_t CTS() override
    {
        std::int16_t level = 0;
        timeCall([&] { level = port.CTS(); });
        return level;
    }
    void DELAY(double milliseconds) override
    {
        port.DELAY(milliseconds);
        if (milliseconds == busStepMs && recording && afterCall)
            steps.push_back(Microseconds(Clock::now() - callStart).count());
        afterCall = false;
    }
    void TIMEINIT() override { port.TIMEINIT(); }

    bool recording = false;
    std::vector<double> steps; // us
    std::vector<double> calls; // us

private:
    template <typename Call>
    void timeCall(Call &&call)
    {
        callStart = Clock::now();
        afterCall = true;
        call();
        if (recording)
            calls.push_back(Microseconds(Clock::now() - callStart).count());
    }

    RSCOM &port;
    Clock::time_point callStart;
    bool afterCall = false; // a line call since the last wait
};

// The value below which `share` of the sorted values lie (nearest rank).
double percentile(const std::vector<double> &sorted, double share)
{
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

void printRow(const char *what, std::vector<double> values)
{
    std::ranges::sort(values);
    std::printf("| %s | %zu | %.1f | %.1f | %.1f | %.1f |\n", what, values.size(), values.front(),
                percentile(values, 0.5), percentile(values, 0.99), values.back());
}

}

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: port_step_benchmark COM1|COM2|COM3|COM4 [QUERIES]\n");
        return 64;
    }
    const std::string settings = std::string(argv[1]) + ":9600,N,8,1";
    const int queries = argc == 3 ? std::max(1, std::atoi(argv[2])) : 15;

    NativePortLines port;
    TimedLines lines(port);
    if (lines.OPENCOM(settings.c_str()) == 0) {
        std::fprintf(stderr, "port_step_benchmark: %s will not open\n", argv[1]);
        return 2;
    }
    Tuner tuner(lines);
    tuner.FM_Power_Up();
    lines.recording = true;
    std::array<std::uint8_t, 9> reply{};
    for (int query = 0; query < queries; ++query)
        reply = tuner.revision();
    lines.recording = false;
    lines.TXD(0);
    lines.CLOSECOM();

    const auto early = std::ranges::count_if(lines.steps, [](double us) { return us < busStepMs * 1000; });
    std::printf("%d revision queries on %s; the chip answered with status %02X, part %02X.\n\n", queries, argv[1],
                reply[0], reply[1]);
    std::printf("| what | count | minimum us | median us | p99 us | maximum us |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    printRow("bus step (line call and its 0.02 ms wait)", lines.steps);
    printRow("line call alone", lines.calls);
    std::printf("\nSteps under 20 us: %td (must be 0).\n", early);
    return early == 0 ? 0 : 1;
}
