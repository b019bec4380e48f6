// Whatever is typed into a frequency box, reading it and tuning to it ends:
// no crash, no hang, no NaN, and on the bus either nothing or one whole tune
// command.

#include "sim/sim_bench.h"
#include "tuner/box_number.h"
#include "tuner/tuner.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const double f = readBoxNumber(std::string_view(reinterpret_cast<const char *>(data), size));
    if (std::isnan(f))
        std::abort();

    SimBench bench;
    bench.OPENCOM("COM2:9600,N,8,1");
    Tuner(bench).FM_Tune_Freq(f);

    const auto &sent = bench.transactions();
    if (sent.empty())
        return 0;
    const I2cTransaction &tune = sent.front();
    const bool whole = sent.size() == 1 && tune.stopped && !tune.read && tune.bytes.size() == 5 &&
                       tune.bytes[0] == 0x20 && tune.bytes[1] == 0x00 && tune.bytes[4] == 0x00;
    if (!whole)
        std::abort();
    return 0;
}
