// How closely the tool's bus transactions and its long waits keep to the sum
// of the waits they ask for, with PreciseWait (what DELAY uses) and, beside
// it, a plain sleep of the same length; what recording a trace of the bus
// adds to a tune write; then how soon the simulator's window comes up and how
// much memory it takes. Prints the machine, one markdown
// table with each figure beside its target, and notes on what was measured.
// Run it on a quiet machine, from a Release build.
#include "bus_trace/traced_lines.h"
#include "port/precise_wait.h"
#include "sim/sim_bench.h"
#include "tuner/tuner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// The one wait in the tool that is long enough to sleep through: the seek's.
constexpr double secondWaitMs = 1000;

// What the tool must keep to, beside the bus transactions' own targets.
constexpr double secondWaitCpuTargetPercent = 0.2;
constexpr double windowShownTargetMs = 300;
constexpr double peakMemoryTargetMb = 60;
// What --trace may add to a bus transaction, over its time without.
constexpr double tracingCostTargetPercent = 2;

Milliseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A spinning wait overshoots by whole scheduler slices when another task
// takes its processor; counting such runs tells a busy machine from a slow wait.
long preemptions()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// One run: its wall and processor time against the time its waits ask for.
struct Sample {
    Milliseconds nominal{};
    Milliseconds wall{};
    Milliseconds cpu{};
    bool preempted = false;
};

template <typename Run>
Sample timed(Run &&run)
{
    const long preemptionsBefore = preemptions();
    const auto cpuBefore = threadCpuTime();
    const auto wallBefore = Clock::now();
    run();
    return {.wall = Clock::now() - wallBefore,
            .cpu = threadCpuTime() - cpuBefore,
            .preempted = preemptions() != preemptionsBefore};
}

// The middle value; for an even count, the mean of the two middle ones.
double median(std::vector<double> values)
{
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Figures {
    std::size_t runs = 0;
    std::size_t preempted = 0;
    double nominalMs = 0;
    double medianRatio = 0; // wall time over nominal
    double worstRatio = 0;
    double cpuPercent = 0; // processor time over wall time, all runs together
};

Figures summarise(const std::vector<Sample> &samples)
{
    std::vector<double> ratios;
    Milliseconds wall{};
    Milliseconds cpu{};
    std::size_t preempted = 0;
    for (const Sample &sample : samples) {
        ratios.push_back(sample.wall / sample.nominal);
        wall += sample.wall;
        cpu += sample.cpu;
        preempted += sample.preempted;
    }
    return {.runs = samples.size(),
            .preempted = preempted,
            .nominalMs = samples.front().nominal.count(),
            .medianRatio = median(ratios),
            .worstRatio = std::ranges::max(ratios),
            .cpuPercent = 100 * cpu / wall};
}

// A wait for the bench's hook, and the thread's timer slack it runs with: the
// slack is how late the kernel may end a sleep, so it counts as much as the
// wait itself.
struct WaitKind {
    const char *name = "";
    std::function<void()> setTimerSlack;
    SimBench::RealWait wait;
};

struct Sequence {
    const char *name = "";
    std::function<void(Tuner &)> run;
    std::size_t runs = 0;
    double medianTarget = 0; // at most this many times the nominal wait sum
    bool alsoTraced = false; // with the tool's own wait, measured through the trace recorder too
};

struct SequenceRuns {
    std::vector<Sample> whole;
    std::vector<Sample> secondWaits; // the second-long waits alone, timed around the hook
    std::vector<Sample> traced; // the whole sequence through the trace recorder, by turns with `whole`
};

// A bench whose chip sits on an open port, as in the tool, with the tuner on
// its lines or on a trace recorder in front of them, as --trace puts it. The
// bench keeps no records, so that only the line calls and the waits cost
// time; its virtual clock adds up every DELAY exactly, which gives each run's
// nominal time.
class ToolOnBench {
public:
    ToolOnBench(const SimBench::RealWait &wait, bool traced)
    {
        bench.setRecording(false);
        bench.setRealWait(wait);
        bench.OPENCOM("COM1:9600,N,8,1");
        if (traced)
            recorder.emplace(bench);
        tuner.emplace(recorder ? static_cast<RSCOM &>(*recorder) : bench);
    }

    Sample run(const Sequence &sequence)
    {
        const double virtualBefore = bench.elapsedMs();
        Sample sample = timed([&] { sequence.run(*tuner); });
        sample.nominal = Milliseconds(bench.elapsedMs() - virtualBefore);
        return sample;
    }

private:
    SimBench bench;
    std::optional<TracedLines> recorder;
    std::optional<Tuner> tuner;
};

// The sequence's runs, and by turns with them its runs through the trace
// recorder if asked, so that both meet the machine in the same state. A first
// run of each, not counted, brings code and data into the caches and the
// page tables.
SequenceRuns measure(const Sequence &sequence, const SimBench::RealWait &wait, bool alsoTraced)
{
    SequenceRuns runs;
    ToolOnBench plain(
        [&wait, &runs](double milliseconds) {
            if (milliseconds < secondWaitMs) {
                wait(milliseconds);
                return;
            }
            Sample sample = timed([&] { wait(milliseconds); });
            sample.nominal = Milliseconds(milliseconds);
            runs.secondWaits.push_back(sample);
        },
        false);
    std::optional<ToolOnBench> traced;
    if (alsoTraced)
        traced.emplace(wait, true);

    plain.run(sequence);
    if (traced)
        traced->run(sequence);
    runs.secondWaits.clear();
    for (std::size_t run = 0; run < sequence.runs; ++run) {
        runs.whole.push_back(plain.run(sequence));
        if (traced)
            runs.traced.push_back(traced->run(sequence));
    }
    return runs;
}

// A field of /proc/PID/status, such as "SigCgt" or "VmHWM", as the text after
// its colon; none once the process is gone.
std::optional<std::string> statusField(pid_t pid, std::string_view name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':')
            return line.substr(name.size() + 1);
    }
    return std::nullopt;
}

bool catchesSigterm(pid_t pid)
{
    const std::optional<std::string> caught = statusField(pid, "SigCgt");
    return caught && (std::stoull(*caught, nullptr, 16) >> (SIGTERM - 1) & 1);
}

// The simulator as a child with the offscreen platform and its output thrown
// away. It is ended with SIGTERM, as a session ends it; one that outlives an
// error is killed, so that no stray window stays behind.
class SimProcess {
public:
    SimProcess()
    {
        std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen"};
        for (char **variable = environ; *variable; ++variable) {
            if (!std::string_view(*variable).starts_with("QT_QPA_PLATFORM="))
                environment.emplace_back(*variable);
        }
        std::vector<char *> envp;
        for (std::string &variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        char *argv[] = {const_cast<char *>(TANDREL_SIM), nullptr};

        posix_spawn_file_actions_t discardOutput;
        posix_spawn_file_actions_init(&discardOutput);
        posix_spawn_file_actions_addopen(&discardOutput, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&discardOutput, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        started = Clock::now();
        const int failed = posix_spawn(&pid, TANDREL_SIM, &discardOutput, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&discardOutput);
        if (failed != 0)
            throw std::runtime_error("Starting " + std::string(TANDREL_SIM) + ": " + std::strerror(failed));
    }

    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    ~SimProcess()
    {
        if (!ended(std::chrono::seconds(0))) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // The time from the start to the installing of its SIGTERM handler,
    // which the simulator does right before it shows its window.
    Milliseconds untilWindowShown()
    {
        constexpr auto pollPeriod = std::chrono::microseconds(100);
        constexpr auto patience = std::chrono::seconds(10);
        while (!catchesSigterm(pid)) {
            if (ended(std::chrono::seconds(0)))
                throw std::runtime_error(described() + " ended before showing its window");
            if (Clock::now() - started > patience)
                throw std::runtime_error(described() + " showed no window within " +
                                         std::to_string(patience.count()) + " s");
            std::this_thread::sleep_for(pollPeriod);
        }
        return Clock::now() - started;
    }

    // The most resident memory it has had, in kB.
    double peakMemoryKb() const
    {
        const std::optional<std::string> peak = statusField(pid, "VmHWM");
        if (!peak)
            throw std::runtime_error("Reading VmHWM of " + described());
        return std::stod(*peak);
    }

    // SIGTERM, then the orderly close of its window and a clean exit.
    void terminate()
    {
        if (kill(pid, SIGTERM) != 0)
            throw std::runtime_error("Sending SIGTERM to " + described() + ": " + std::strerror(errno));
        if (!ended(std::chrono::seconds(5)))
            throw std::runtime_error(described() + " did not end within 5 s of SIGTERM");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error(described() + " did not exit cleanly on SIGTERM");
    }

private:
    std::string described() const { return "tandrel-sim (pid " + std::to_string(pid) + ")"; }

    // Whether the child has ended, waiting for it at most `patience`; an
    // ended child is reaped and its exit status kept.
    bool ended(std::chrono::milliseconds patience)
    {
        const auto giveUp = Clock::now() + patience;
        while (!reaped && waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reaped = true;
        return true;
    }

    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
    Clock::time_point started;
};

struct WindowStart {
    double shownMs = 0;
    double peakMemoryKb = 0;
};

// The peak memory is read once the first frame has been drawn and the event
// loop has gone idle, which half a second after the show is ample for.
WindowStart startSimulator()
{
    SimProcess sim;
    WindowStart start;
    start.shownMs = sim.untilWindowShown().count();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    start.peakMemoryKb = sim.peakMemoryKb();
    sim.terminate();
    return start;
}

std::string firstCpuModel()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.starts_with("model name"))
            return line.substr(line.find(':') + 2);
    }
    return "unknown CPU";
}

// Runnable tasks averaged over 1, 5 and 15 minutes: above the core count, a
// spinning wait shares its processor.
std::string loadAverage()
{
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    loadavg >> one >> five >> fifteen;
    return one + ' ' + five + ' ' + fifteen;
}

std::string kernel()
{
    utsname system{};
    uname(&system);
    return std::string(system.sysname) + ' ' + system.release;
}

template <typename... Values>
std::string text(const char *format, Values... values)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// A line of the table; a peer's rows stand beside the tool's for comparison
// and have no target.
struct TableRow {
    std::string measured;
    std::string wait;
    std::string runs;
    std::string preempted = "—";
    std::string nominal = "—";
    std::string median;
    std::string worst;
    std::string cpu = "—";
    std::string target = "peer";
    std::optional<bool> met{};
};

TableRow ratioRow(const std::string &measured, const std::string &waitName, const Figures &figures)
{
    return {.measured = measured,
            .wait = waitName,
            .runs = std::to_string(figures.runs),
            .preempted = std::to_string(figures.preempted),
            .nominal = text("%.2f ms", figures.nominalMs),
            .median = text("%.4f ×", figures.medianRatio),
            .worst = text("%.4f ×", figures.worstRatio),
            .cpu = text("%.3f %%", figures.cpuPercent)};
}

// The rows of one sequence with one kind of wait: the whole sequence, and
// under it its second-long wait alone if it has one. Only the tool's own wait
// has targets.
std::vector<TableRow> busRows(const Sequence &sequence, const WaitKind &waitKind, bool withTargets)
{
    waitKind.setTimerSlack();
    const std::string waitName = text("%s, slack %d ns", waitKind.name, prctl(PR_GET_TIMERSLACK));
    std::fprintf(stderr, "%s with %s ...\n", sequence.name, waitName.c_str());
    const SequenceRuns runs = measure(sequence, waitKind.wait, withTargets && sequence.alsoTraced);

    const Figures whole = summarise(runs.whole);
    std::vector<TableRow> rows{ratioRow(sequence.name, waitName, whole)};
    if (withTargets) {
        rows.back().target = text("median ≤ %.2f ×", sequence.medianTarget);
        rows.back().met = whole.medianRatio <= sequence.medianTarget;
    }
    if (!runs.traced.empty()) {
        const Figures traced = summarise(runs.traced);
        const double costPercent = 100 * (traced.medianRatio / whole.medianRatio - 1);
        rows.push_back(ratioRow(text("%s through the trace recorder", sequence.name), waitName, traced));
        rows.back().target = text("median ≤ %g %% over the row above: %+.2f %%", tracingCostTargetPercent, costPercent);
        rows.back().met = costPercent <= tracingCostTargetPercent;
    }
    if (!runs.secondWaits.empty()) {
        const Figures secondWait = summarise(runs.secondWaits);
        rows.push_back(ratioRow(text("the seek's %g ms wait alone", secondWaitMs), waitName, secondWait));
        if (withTargets) {
            rows.back().target = text("CPU ≤ %g %%", secondWaitCpuTargetPercent);
            rows.back().met = secondWait.cpuPercent <= secondWaitCpuTargetPercent;
        }
    }
    return rows;
}

std::vector<TableRow> windowRows(std::size_t starts)
{
    std::vector<double> shownMs;
    std::vector<double> peakMemoryMb;
    for (std::size_t start = 0; start < starts; ++start) {
        std::fprintf(stderr, "tandrel-sim start %zu of %zu ...\n", start + 1, starts);
        const WindowStart measured = startSimulator();
        shownMs.push_back(measured.shownMs);
        peakMemoryMb.push_back(measured.peakMemoryKb * 1024 / 1e6);
    }
    return {{.measured = "tandrel-sim start to window shown",
             .wait = "—",
             .runs = std::to_string(starts),
             .median = text("%.1f ms", median(shownMs)),
             .worst = text("%.1f ms", std::ranges::max(shownMs)),
             .target = text("median ≤ %g ms", windowShownTargetMs),
             .met = median(shownMs) <= windowShownTargetMs},
            {.measured = "tandrel-sim peak memory (VmHWM)",
             .wait = "—",
             .runs = std::to_string(starts),
             .median = text("%.1f MB", median(peakMemoryMb)),
             .worst = text("%.1f MB", std::ranges::max(peakMemoryMb)),
             .target = text("worst ≤ %g MB", peakMemoryTargetMb),
             .met = std::ranges::max(peakMemoryMb) <= peakMemoryTargetMb}};
}

// Prints the table; true if every target in it is met.
bool printTable(const std::vector<TableRow> &rows)
{
    std::printf("| measured | wait | runs | preempted | nominal | median | worst | CPU of wall | target | result |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---|---|\n");
    bool allMet = true;
    for (const TableRow &row : rows) {
        const char *result = !row.met ? "—" : *row.met ? "met" : "**not met**";
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", row.measured.c_str(), row.wait.c_str(),
                    row.runs.c_str(), row.preempted.c_str(), row.nominal.c_str(), row.median.c_str(),
                    row.worst.c_str(), row.cpu.c_str(), row.target.c_str(), result);
        allMet = allMet && row.met.value_or(true);
    }
    return allMet;
}

void printNotes()
{
    std::printf(
        "\nNotes:\n"
        "- Bus rows: each run's wall time divided by the sum of the DELAYs it asked for, read from the simulated "
        "bench's virtual clock. The bench has its chip on an open port and keeps no records. Its real-wait hook is "
        "PreciseWait::wait or std::this_thread::sleep_for(PreciseWait::span(ms)); the timer slack is the one "
        "PreciseWait::prepare sets, as the tool does at start, or the thread's default. One run before the counted "
        "ones is not counted. CPU is the thread's processor time over the wall time of all counted runs. Preempted "
        "counts the runs in which the scheduler took the processor from the thread (an involuntary context "
        "switch).\n"
        "- The seek's 1000 ms wait alone: the hook's call for that wait, timed on its own inside the seek runs.\n"
        "- Through the trace recorder: the same sequence on a second bench of its own whose tuner drives a "
        "TracedLines in front of the bench's lines, as --trace FILE puts it in front of the port; its runs "
        "alternate with those of the row above, in the same loop. The figure in the target is the difference of "
        "the two medians over the row above's median.\n"
        "- Window shown: from just before posix_spawn of %s (QT_QPA_PLATFORM=offscreen) to the first read of "
        "/proc/PID/status, polled every 100 us, whose SigCgt shows SIGTERM caught. The simulator installs that "
        "handler once the window is built and has opened its port, right before it shows the window, so the figure "
        "covers process start, Qt's start, the window's construction and its Load, but not the show call nor the "
        "first frame.\n"
        "- Peak memory: VmHWM in /proc/PID/status, read 0.5 s after the window is shown, before SIGTERM ends the "
        "simulator; 1 MB = 10^6 bytes. Each start is ended by SIGTERM and must exit with status 0.\n",
        TANDREL_SIM);
}

}

// Exits with 0 when every target is met, 2 when one is not, 1 on an error.
int main()
{
    try {
        PreciseWait precise;
        const auto asTheTool = [&precise] { precise.prepare(); };
        const auto sleep = [](double milliseconds) { std::this_thread::sleep_for(PreciseWait::span(milliseconds)); };
        const std::vector<WaitKind> waitKinds{
            {"PreciseWait", asTheTool, [&precise](double milliseconds) { precise.wait(milliseconds); }},
            {"sleep_for", asTheTool, sleep},
            {"sleep_for", [] { prctl(PR_SET_TIMERSLACK, 0UL); }, sleep}, // the thread's default slack
        };
        const std::vector<Sequence> sequences{
            {"tune write `FM_Tune_Freq(8800)`", [](Tuner &tuner) { tuner.FM_Tune_Freq(8800); }, 1000, 1.05, true},
            {"status write and reply read `FM_Tune_Status`", [](Tuner &tuner) { tuner.FM_Tune_Status(); }, 300, 1.05},
            {"seek click `seekUp(Tuner::FM)`", [](Tuner &tuner) { tuner.seekUp(Tuner::FM); }, 5, 1.01},
            {"power-up `FM_Power_Up`", [](Tuner &tuner) { tuner.FM_Power_Up(); }, 5, 1.01},
        };

        const std::string loadBefore = loadAverage();
        std::vector<TableRow> rows;
        for (const Sequence &sequence : sequences) {
            for (const WaitKind &waitKind : waitKinds) {
                const std::vector<TableRow> measured = busRows(sequence, waitKind, &waitKind == &waitKinds.front());
                rows.insert(rows.end(), measured.begin(), measured.end());
            }
        }
        const std::vector<TableRow> window = windowRows(10);
        rows.insert(rows.end(), window.begin(), window.end());

        std::printf("Machine: %s, %u cores, %s; load average %s before, %s after.\n\n", firstCpuModel().c_str(),
                    std::thread::hardware_concurrency(), kernel().c_str(), loadBefore.c_str(), loadAverage().c_str());
        const bool allMet = printTable(rows);
        printNotes();
        return allMet ? 0 : 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bus_benchmark: %s\n", error.what());
        return 1;
    }
}
