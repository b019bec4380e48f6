#pragma once

#include "bus_trace/traced_lines.h"
#include "bus_trace/vcd_writer.h"

#include <string_view>

// The log of a program's line calls as a value change dump of the bus, in bus
// levels on the chip's side of the inverting interface: scl, sda (the bus as
// the tool knows it), sda_driven, sda_read and rst. The dump's header comment
// says where each comes from; `source` opens it with who recorded the log on
// which clock.
void writeBusVcd(const LineLog &log, std::string_view source, const VcdWriter::Sink &sink);
