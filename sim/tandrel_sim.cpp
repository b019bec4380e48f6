// The tool on the simulated bench: the same window, its lines wired to a
// virtual chip with a few stations in each band, and the bus waits taken in
// real time, so the window behaves as it does at the bench.

#include "port/precise_wait.h"
#include "sim/sim_bench.h"
#include "window/i2c_window.h"
#include "window/message_box.h"
#include "window/quit_on_signals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SimBench bench;
    bench.chip().setStations(Band::FM, {8930, 9470, 10040, 10290, 10560});
    bench.chip().setStations(Band::AM, {612, 774, 909, 1134, 1422});
    PreciseWait clock;
    clock.prepare();
    bench.setRealWait([&clock](double milliseconds) { clock.wait(milliseconds); });

    I2C window(bench, showMessageBox);
    QuitOnSignals quitOnSignals(window);
    window.show();
    return app.exec();
}
