// A guard against a gross fault in the bus's timing, not a performance
// target: the tool's transactions on the simulated bench, with DELAY waiting
// in real time through PreciseWait as the programs wait, must keep each bus
// step (a line call and the 0.02 ms wait after it) near its nominal length.
// A wait that sleeps where it should spin makes every step several times too
// long. Each step is timed on its own and the median judged, so a loaded
// machine, which takes the processor away now and then for whole scheduler
// slices, lengthens a few steps and leaves the median where it was.
//
// The thread's timer slack, how late the kernel may end a sleep, decides how
// long a sleeping wait overshoots: 50 us by default, which makes it several
// times a step on any machine, and a mere wake-up with the 1 ns the programs
// set, which on a fast machine is a few microseconds. A sound wait spins
// through a step whatever the slack, so the guard runs with either.

#include "bus_trace/traced_lines.h"
#include "port/precise_wait.h"
#include "sim/sim_bench.h"
#include "tuner/tuner.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <sys/prctl.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr double busStepMs = 0.02;
// Far above any noise of a sound wait, and below the 0.09 ms or more of a
// step whose 0.02 ms wait sleeps with the default timer slack.
constexpr double guardFactor = 3;

using Transaction = std::function<void(Tuner &)>;

// The bench's real waits through PreciseWait, and the time from the end of
// one bus step's wait to the end of the next, which spans that step's line
// call and its wait. Longer waits (the chip's) end the chain of steps.
class TimedSteps {
public:
    explicit TimedSteps(bool asTheTool)
    {
        if (asTheTool)
            precise.prepare();
        else
            prctl(PR_SET_TIMERSLACK, 0UL); // the thread's default
    }

    void wait(double milliseconds)
    {
        precise.wait(milliseconds);
        const Clock::time_point end = Clock::now();
        if (milliseconds == busStepMs && lastStepEnd)
            stepsMs.push_back(Milliseconds(end - *lastStepEnd).count());
        lastStepEnd = milliseconds == busStepMs ? std::optional(end) : std::nullopt;
    }

    double medianMs()
    {
        const auto middle = stepsMs.begin() + static_cast<std::ptrdiff_t>(stepsMs.size() / 2);
        std::ranges::nth_element(stepsMs, middle);
        return *middle;
    }

    double worstMs() const { return std::ranges::max(stepsMs); }
    std::size_t count() const { return stepsMs.size(); }

private:
    PreciseWait precise;
    std::optional<Clock::time_point> lastStepEnd;
    std::vector<double> stepsMs;
};

}

Q_DECLARE_METATYPE(Transaction)

class TestBusStep : public QObject {
    Q_OBJECT

private slots:
    void medianStepStaysNearItsWait_data();
    void medianStepStaysNearItsWait();
};

// The window's most frequent transactions, straight on the bench's lines and
// through the trace recorder that --trace puts in front of them, with the
// thread's default timer slack and with the programs' own.
void TestBusStep::medianStepStaysNearItsWait_data()
{
    QTest::addColumn<bool>("asTheTool");
    QTest::addColumn<bool>("traced");
    QTest::addColumn<Transaction>("transaction");

    const Transaction tuneWrite = [](Tuner &tuner) { tuner.FM_Tune_Freq(8800); };
    const Transaction statusRead = [](Tuner &tuner) { tuner.FM_Tune_Status(); };
    QTest::newRow("tune write, default slack") << false << false << tuneWrite;
    QTest::newRow("status write and reply read, default slack") << false << false << statusRead;
    QTest::newRow("tune write, traced, default slack") << false << true << tuneWrite;
    QTest::newRow("tune write, traced, the programs' slack") << true << true << tuneWrite;
}

void TestBusStep::medianStepStaysNearItsWait()
{
    QFETCH(bool, asTheTool);
    QFETCH(bool, traced);
    QFETCH(Transaction, transaction);
    TimedSteps steps(asTheTool);
    SimBench bench;
    bench.setRecording(false);
    bench.setRealWait([&steps](double milliseconds) { steps.wait(milliseconds); });
    bench.OPENCOM("COM1:9600,N,8,1");
    std::optional<TracedLines> recorder;
    if (traced)
        recorder.emplace(bench);
    Tuner tuner(recorder ? static_cast<RSCOM &>(*recorder) : bench);

    for (int run = 0; run < 20; ++run)
        transaction(tuner);

    const double medianMs = steps.medianMs();
    qInfo("%zu bus steps: median %.4f ms, worst %.4f ms, nominal %.2f ms, bound %.2f ms", steps.count(), medianMs,
          steps.worstMs(), busStepMs, guardFactor * busStepMs);
    QVERIFY(steps.count() > 1000);
    QVERIFY(medianMs >= busStepMs);
    QVERIFY2(medianMs <= guardFactor * busStepMs, "a bus step takes several times its wait");
}

QTEST_APPLESS_MAIN(TestBusStep)
#include "test_bus_step.moc"
