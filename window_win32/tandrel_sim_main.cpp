// tandrel-sim.exe: the same window on the simulated bench, its lines wired to
// a virtual chip with stations in each band, the bus waits taken in real time
// and the chip keeping real time, so the window behaves as it does at the bench.

#include "port/precise_wait.h"
#include "sim/demo_stations.h"
#include "sim/sim_bench.h"
#include "window_win32/tool_window.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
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
    return runToolWindow(bench);
}
