// How closely tandrel-ctl's FM scan keeps to the chip's own pace: on the
// simulated bench with real waits, the scan's wall time against the time the
// chip needs to step through the band, seek after seek, plus the bus time of
// the commands the scan sends and the replies it reads. Reading the status
// byte while the chip seeks runs beside the chip's time and must not add to
// it, beyond seeing each seek's end a poll late. Prints one markdown table.
#include "port/precise_wait.h"
#include "receiver_cli/ctl_session.h"
#include "sim/demo_stations.h"
#include "sim/sim_bench.h"

#include <chrono>
#include <cstdio>
#include <ranges>
#include <sstream>

namespace {

constexpr double busStepMs = 0.02;
constexpr double paceTarget = 1.02;

// The bench's lines, counting the bus steps: every line change waits one.
class CountingLines final : public RSCOM {
public:
    explicit CountingLines(SimBench &lines) : bench(lines) {}

    std::int16_t OPENCOM(const char *settings) override { return bench.OPENCOM(settings); }
    void CLOSECOM() override { bench.CLOSECOM(); }
    void DTR(std::int32_t state) override { bench.DTR(state); }
    void RTS(std::int32_t state) override { bench.RTS(state); }
    void TXD(std::int32_t state) override { bench.TXD(state); }
    std::int16_t CTS() override { return bench.CTS(); }
    void DELAY(double milliseconds) override
    {
        busSteps += milliseconds == busStepMs;
        bench.DELAY(milliseconds);
    }
    void TIMEINIT() override { bench.TIMEINIT(); }

    long busSteps = 0;

private:
    SimBench &bench;
};

bool isStatusPoll(const I2cTransaction &transaction) { return transaction.read && transaction.bytes.size() == 1; }

}

int main()
{
    SimBench bench;
    tuneInDemoStations(bench.chip());
    PreciseWait clock;
    clock.prepare();
    bench.setRealWait([&clock](double milliseconds) { clock.wait(milliseconds); });
    bench.followRealTime();
    bench.OPENCOM("COM1:9600,N,8,1");
    CountingLines lines(bench);

    // One poll's bus steps, the same read as the scan's polls.
    Tuner(lines).readReply<1>();
    const long stepsPerPoll = lines.busSteps;

    std::ostringstream results;
    ResultWriter writer(results, true, false);
    CtlSession session(lines, writer, [] { return false; });
    session.run({.kind = CtlCommand::Kind::PowerUp, .band = Waveband::FM});
    lines.busSteps = 0;
    bench.clearTransactions();

    const auto start = std::chrono::steady_clock::now();
    session.run({.kind = CtlCommand::Kind::Scan, .band = Waveband::FM});
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    const auto polls = std::ranges::count_if(bench.transactions(), isStatusPoll);
    const double commandBusMs = static_cast<double>(lines.busSteps - polls * stepsPerPoll) * busStepMs;
    const WavebandPlan &plan = planOf(Waveband::FM);
    const unsigned channelsStepped = (bench.chip().frequency() - plan.bottom) / plan.seekRaster;
    const double chipMs = plan.tuneMs * (1 + channelsStepped);
    const double paceRatio = (wallMs - commandBusMs) / chipMs;

    std::printf("FM scan on the simulated bench with real waits, %u channels from %.2f MHz\n\n", channelsStepped + 1,
                plan.bottom / 100.0);
    std::printf("| figure | value |\n|---|---|\n");
    std::printf("| scan, wall time | %.0f ms |\n", wallMs);
    std::printf("| chip's own tune and seek time | %.0f ms |\n", chipMs);
    std::printf("| bus time of the scan's commands and replies | %.0f ms |\n", commandBusMs);
    std::printf("| status-byte polls while the chip seeks | %ld |\n", static_cast<long>(polls));
    std::printf("| (wall - bus) / chip time | %.4f (target at most %.2f) %s |\n", paceRatio, paceTarget,
                paceRatio <= paceTarget ? "met" : "MISSED");
    return paceRatio <= paceTarget ? 0 : 1;
}
