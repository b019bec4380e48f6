#pragma once

#include "sim/bus_interface.h"
#include "testbench/usb_adapters/adapter_model.h"

#include <memory>
#include <span>
#include <string_view>

// The adapters tandrel-usb-adapter emulates, each by the name it takes and
// the Linux driver that binds it; every one has the bench's interface and
// chip behind its lines.
struct AdapterKind {
    std::string_view name;
    std::string_view driver;
    std::unique_ptr<AdapterModel> (*make)(BusInterface &bus);
};

std::span<const AdapterKind> adapterKinds();
// The kind of that name; none for a name not in the list.
const AdapterKind *adapterKindNamed(std::string_view name);

std::unique_ptr<AdapterModel> makeFt232r(BusInterface &bus);
std::unique_ptr<AdapterModel> makeCp2102(BusInterface &bus);
std::unique_ptr<AdapterModel> makeCh340(BusInterface &bus);
std::unique_ptr<AdapterModel> makePl2303(BusInterface &bus);
std::unique_ptr<AdapterModel> makeCdcAcm(BusInterface &bus);
