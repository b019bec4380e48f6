// tandrel-sim.exe: the same window on the simulated bench, its lines wired to
// a virtual chip with stations in each band that keeps real time.

#include "port/wide_text_win32.h"
#include "sim/demo_bench.h"
#include "stop_request/stop_request.h"
#include "window_win32/window_program.h"

int wmain(int argc, wchar_t *argv[])
{
    installStopRequest(StopProgramKind::Window);
    DemoBench bench;
    return runWindowProgram(utf8Texts({argv, argv + argc}), {"tandrel-sim", DemoBench::summary}, bench);
}
