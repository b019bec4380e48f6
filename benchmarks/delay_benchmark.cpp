// How closely three kinds of wait keep to the time asked, side by side:
// PreciseWait (what DELAY uses), a plain sleep, and a bare spin on the
// monotonic clock. Prints a markdown table, then how PreciseWait fares against
// its targets. Run it on a quiet machine, from a Release build.
#include "port/precise_wait.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Microseconds = std::chrono::duration<double, std::micro>;
using Wait = std::function<void(double milliseconds)>;

// Pairs a label for the table with the wait it measures; every method goes through the same
// measure() loop.
struct Method {
    const char *name;
    Wait wait;
};

// Overshoots are in microseconds; `early` counts calls that returned before the time asked
// (negative overshoot), and cpuPercent is the thread's processor time over the wall time of all
// calls together.
struct Result {
    std::size_t early = 0;
    double median = 0;
    double percentile99 = 0;
    double max = 0;
    double cpuPercent = 0;
};

// Counts only the calling thread's processor time, so set against wall time it tells a wait that
// spins from one that sleeps.
Microseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The value below which `share` of the sorted values lie (nearest rank).
double percentile(const std::vector<double> &sorted, double share)
{
    // Nearest rank on sorted values: 100000 values with share 0.99 give rank 99000, index 98999; 5
    // values with share 0.5 give rank 3, index 2. The max with 1 keeps a share near zero off index
    // -1; `sorted` must not be empty.
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// Overshoot is the time from the call to its return, less the time asked.
Result measure(const Wait &wait, double milliseconds, std::size_t calls)
{
    // Converted to microseconds so the overshoot below subtracts like units.
    const Microseconds asked = std::chrono::duration<double, std::milli>(milliseconds);
    std::vector<double> overshoots;
    overshoots.reserve(calls);

    // Taken around the whole loop, so the CPU figure includes the clock reads between calls.
    const auto cpuBefore = threadCpuTime();
    const auto wallBefore = Clock::now();
    for (std::size_t call = 0; call < calls; ++call) {
        const auto start = Clock::now();
        wait(milliseconds);
        overshoots.push_back((Microseconds(Clock::now() - start) - asked).count());
    }
    const Microseconds wall = Clock::now() - wallBefore;
    const Microseconds cpu = threadCpuTime() - cpuBefore;

    std::ranges::sort(overshoots);
    Result result;
    // Counting on the sorted vector is fine, since order does not matter to the count.
    result.early = static_cast<std::size_t>(std::ranges::count_if(overshoots, [](double value) { return value < 0; }));
    result.median = percentile(overshoots, 0.5);
    result.percentile99 = percentile(overshoots, 0.99);
    // After the sort the last value is the largest.
    result.max = overshoots.back();
    result.cpuPercent = 100 * cpu / wall;
    return result;
}

// Rounds up to whole nanoseconds, so the sleep and the spin never ask for less than requested:
// 0.02 ms becomes 20000 ns.
std::chrono::nanoseconds exactly(double milliseconds)
{
    return std::chrono::ceil<std::chrono::nanoseconds>(std::chrono::duration<double, std::milli>(milliseconds));
}

void check(const char *target, bool met, const std::string &measured)
{
    std::printf("- %s: %s (%s)\n", target, met ? "met" : "MISSED", measured.c_str());
}

}

int main()
{
    PreciseWait precise;
    // Called once before any measuring, so whatever it sets on the thread is in force for all
    // three methods.
    precise.prepare();

    const std::vector<Method> methods{
        {"PreciseWait", [&precise](double milliseconds) { precise.wait(milliseconds); }},
        {"sleep_for", [](double milliseconds) { std::this_thread::sleep_for(exactly(milliseconds)); }},
        {"steady_clock spin",
         [](double milliseconds) {
             // The deadline is fixed before the loop, which then polls the clock with an empty
             // body and keeps the processor busy throughout.
             const auto deadline = Clock::now() + exactly(milliseconds);
             while (Clock::now() < deadline) {
             }
         }},
    };
    struct Case {
        double milliseconds;
        std::size_t calls;
    };
    // Short waits get many calls and long ones few, bounding each method's time: 0.02 ms × 100000
    // is 2 s, 10 × 100 is 1 s, 200 × 10 is 2 s, 1000 × 5 is 5 s.
    const std::vector<Case> cases{{0.02, 100'000}, {10, 100}, {200, 10}, {1000, 5}};

    std::printf("Timer slack set to 1 ns for all three (as after TIMEINIT); spin margin %lld us.\n\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(PreciseWait::spinMargin).count()));
    std::printf("| wait ms | method | calls | early | median us | p99 us | max us | CPU %% |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|\n");

    // Keyed by wait length and method name, so the lookups below must use the same literals; at()
    // throws on a missing pair.
    std::map<std::pair<double, std::string>, Result> results;
    for (const Case &wait : cases) {
        for (const Method &method : methods) {
            const Result result = measure(method.wait, wait.milliseconds, wait.calls);
            std::printf("| %g | %s | %zu | %zu | %.3f | %.3f | %.1f | %.3f |\n", wait.milliseconds, method.name,
                        wait.calls, result.early, result.median, result.percentile99, result.max, result.cpuPercent);
            // Flushed per row so each line shows as soon as it is measured, the long cases taking
            // seconds.
            std::fflush(stdout);
            results[{wait.milliseconds, method.name}] = result;
        }
    }

    const Result &preciseStep = results.at({0.02, "PreciseWait"});
    const Result &spinStep = results.at({0.02, "steady_clock spin"});
    const Result &preciseSecond = results.at({1000, "PreciseWait"});
    std::printf("\nTargets for PreciseWait:\n");
    check("0.02 ms, no early return", preciseStep.early == 0, std::to_string(preciseStep.early) + " early");
    check("0.02 ms, median overshoot <= 0.5 us", preciseStep.median <= 0.5, std::to_string(preciseStep.median) + " us");
    // Judged against the bare spin's p99 rather than a fixed number, so noise from the machine
    // that hits both methods counts against neither.
    check("0.02 ms, p99 <= 1.1 x the bare spin's", preciseStep.percentile99 <= 1.1 * spinStep.percentile99,
          std::to_string(preciseStep.percentile99) + " us against " + std::to_string(spinStep.percentile99) + " us");
    check("1000 ms, median overshoot <= 5 us", preciseSecond.median <= 5, std::to_string(preciseSecond.median) + " us");
    check("1000 ms, CPU <= 0.2 % of the wait", preciseSecond.cpuPercent <= 0.2,
          std::to_string(preciseSecond.cpuPercent) + " %");
}
