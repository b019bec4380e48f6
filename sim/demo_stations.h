#pragma once

#include "sim/virtual_si4735.h"

// The stations the simulator's chip can find: a few in each band, so a seek
// goes from one to the next and finally halts at the band's top.
inline void tuneInDemoStations(VirtualSi4735 &chip)
{
    chip.setStations(Band::FM, {8930, 9470, 10040, 10290, 10560});
    chip.setStations(Band::AM, {612, 774, 909, 1134, 1422});
}
