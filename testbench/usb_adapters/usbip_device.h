#pragma once

#include "testbench/usb_adapters/adapter_model.h"
#include "testbench/usb_adapters/usbip_wire.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>

// An emulated adapter on the device's side of a USB/IP connection: it takes
// the kernel's requests as they arrive and gives each transfer's reply when a
// full-speed adapter on a real bus would have finished it. Times are on the
// bench's clock.
//
// Each endpoint finishes its transfers in order, one a frame: a transfer
// completes at the first frame boundary after it arrived and after the one
// before it on that endpoint completed, and an IN transfer not before the
// adapter has a packet for it; of those that complete at one boundary, the
// interrupt transfers go first, as the periodic ones of a frame. A control
// request is carried out then, so what it sets and what it reads both happen
// at that boundary. The standard requests are answered here from the
// adapter's descriptors, all others by the adapter; one that neither knows is
// stalled. Bulk OUT data is taken and dropped (the tool sends none). An
// UNLINK takes a transfer back at once.
class UsbipDevice {
public:
    explicit UsbipDevice(AdapterModel &adapter) : model(adapter) {}

    // What the kernel sent, arrived at `at`. A stream that is not USB/IP
    // throws std::runtime_error.
    void receive(std::span<const std::uint8_t> bytes, std::chrono::nanoseconds at);
    // The replies due by `now` in the order they were given, as the kernel
    // reads them.
    Bytes repliesDue(std::chrono::nanoseconds now);
    // When the next transfer completes; none while every transfer waits for
    // a packet that never comes.
    std::optional<std::chrono::nanoseconds> nextCompletion() const;

private:
    struct Pending {
        usbip::Submit transfer;
        std::chrono::nanoseconds arrived;
    };
    struct Queue {
        std::deque<Pending> transfers;
        std::chrono::nanoseconds lastCompletion = std::chrono::nanoseconds::min();
    };

    std::optional<std::chrono::nanoseconds> dueTime(std::uint8_t address, const Queue &queue) const;
    std::map<std::uint8_t, Queue>::iterator earliestDue(std::chrono::nanoseconds now);
    Bytes complete(const usbip::Submit &transfer, std::chrono::nanoseconds at);
    std::optional<Bytes> control(const usbip::Submit &transfer, std::chrono::nanoseconds at);
    std::optional<Bytes> standardRequest(const SetupPacket &setup) const;
    Bytes unlink(const usbip::Unlink &unlink);

    AdapterModel &model;
    usbip::RequestReader reader;
    std::map<std::uint8_t, Queue> queues; // by endpoint address, 0 for control
    Bytes unlinkReplies; // given before any transfer's
};
