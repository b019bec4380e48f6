// The tool on the simulated bench: the same window, its lines wired to a
// virtual chip with stations in each band that keeps real time.

#include "sim/demo_bench.h"
#include "stop_request/stop_request.h"
#include "window/window_program.h"

int main(int argc, char *argv[])
{
    installStopRequest(StopProgramKind::Window);
    DemoBench bench;
    return runWindowProgram(argc, argv, {"tandrel-sim", DemoBench::summary}, bench);
}
