// The tool on the simulated bench: the same window, its lines wired to a
// virtual chip with stations in each band, the bus waits taken in real time
// and the chip keeping real time, so the window behaves as it does at the bench.

#include "port/precise_wait.h"
#include "sim/demo_stations.h"
#include "sim/sim_bench.h"
#include "window/window_program.h"

int main(int argc, char *argv[])
{
    SimBench bench;
    // Hours at the window would otherwise pile up every call and wire change.
    bench.setRecording(false);
    tuneInDemoStations(bench.chip());
    PreciseWait clock;
    clock.prepare();
    bench.setRealWait([&clock](double milliseconds) { clock.wait(milliseconds); });
    // A tune completes and a seek goes on while the window stands idle.
    bench.followRealTime();

    return runWindowProgram(argc, argv,
                            {"tandrel-sim", "The SI4735 bench window on a simulated bench: its lines reach a virtual\n"
                                            "SI4735 with a few stations in each band; no serial device is touched.\n"},
                            bench);
}
