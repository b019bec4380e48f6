// Draws the simulator's window offscreen after an FM power-up and one seek,
// and saves it as a PNG, for the README:
//   QT_QPA_PLATFORM=offscreen tandrel-screenshot window.png

#include "sim/demo_stations.h"
#include "sim/sim_bench.h"
#include "window/i2c_window.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tandrel-screenshot FILE.png\n");
        return 2;
    }
    SimBench bench;
    tuneInDemoStations(bench.chip());
    I2C window(bench, [](const QString &) {});
    window.show();
    window.Command1->click();
    window.Command4->click();
    if (!window.grab().save(argv[1])) {
        std::fprintf(stderr, "tandrel-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
