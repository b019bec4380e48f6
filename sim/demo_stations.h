#pragma once

#include "sim/virtual_si4735.h"

// The stations the simulator's chip can find: a city's worth of FM stations
// on the 100 kHz raster, with three gaps wider than the 16 channels a seek
// covers in the tool's one-second wait, and a handful of AM stations on the
// 10 kHz raster, so that a click on Suchen sometimes lands on a station and
// sometimes stops in between, and repeated clicks walk to the band's top.
inline void tuneInDemoStations(VirtualSi4735 &chip)
{
    chip.setStations(Band::FM, {8860, 8950, 9090, 9170, 9410, 9520, 9640, 9780, 9850,
                                10020, 10150, 10210, 10340, 10570, 10620, 10680, 10750});
    chip.setStations(Band::AM, {560, 680, 810, 1010, 1240, 1500});
}
