/*
 * Lists the emulated adapter kinds and finds one by its name with a linear search over the table.
 */
#include "testbench/usb_adapters/adapter_kinds.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array kinds{
    AdapterKind{"ft232r", "ftdi_sio", makeFt232r},
    AdapterKind{"cp2102", "cp210x", makeCp2102},
    AdapterKind{"ch340", "ch341", makeCh340},
    AdapterKind{"pl2303", "pl2303", makePl2303},
    AdapterKind{"cdc-acm", "cdc_acm", makeCdcAcm},
};

}

std::span<const AdapterKind> adapterKinds()
{
    return kinds;
}

const AdapterKind *adapterKindNamed(std::string_view name)
{
    // Takes the first kind whose name equals the one given; an unknown name gives null.
    const auto kind = std::ranges::find(kinds, name, &AdapterKind::name);
    return kind == kinds.end() ? nullptr : &*kind;
}
