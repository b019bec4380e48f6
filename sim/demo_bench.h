#pragma once

#include "port/precise_wait.h"
#include "sim/demo_stations.h"
#include "sim/sim_bench.h"

#include <string_view>

// The simulated bench as tandrel-sim puts it behind its window, on Linux and
// Windows alike: the demo stations in each band, the bus waits taken in real
// time and the chip keeping real time, so that a tune completes and a seek
// goes on while the window stands idle, as at the bench. It keeps no record:
// hours at the window would otherwise pile up every call and wire change.
//
// Header-only, as the stations are: the simulated bench's library stays free
// of the port's waits, which the programs link anyway.
class DemoBench final : public SimBench {
public:
    // What tandrel-sim's --help says of it, on either system.
    static constexpr std::string_view summary =
        "The SI4735 bench window on a simulated bench: its lines reach a virtual\n"
        "SI4735 with a few stations in each band; no serial device is touched.\n";

    DemoBench()
    {
        setRecording(false);
        tuneInDemoStations(chip());
        clock.prepare();
        setRealWait([this](double milliseconds) { clock.wait(milliseconds); });
        followRealTime();
    }
    // Its waits are bound to its own clock.
    DemoBench(const DemoBench &) = delete;
    DemoBench &operator=(const DemoBench &) = delete;

private:
    PreciseWait clock;
};
