#include "testbench/usb_adapters/usbip_device.h"

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <utility>
#include <variant>

using std::chrono::nanoseconds;

namespace {

// The standard requests the drivers' enumeration sends (USB 2.0 table 9-4);
// SET_ADDRESS never comes, the virtual host controller answers it itself.
constexpr std::uint8_t getDescriptor = 6;
constexpr std::uint8_t setConfiguration = 9;

constexpr std::uint8_t deviceDescriptorType = 1;
constexpr std::uint8_t configurationDescriptorType = 2;
constexpr std::uint8_t stringDescriptorType = 3;

bool isStandard(const SetupPacket &setup)
{
    return (setup.requestType & 0x60) == 0;
}

// An interrupt endpoint's transfers are periodic: the host controller runs
// them first in each frame, before control and bulk transfers, as UHCI and
// EHCI controllers walk their schedules.
bool isPeriodic(const DeviceDescription &device, std::uint8_t address)
{
    for (const Interface &interface : device.interfaces)
        for (const Endpoint &endpoint : interface.endpoints)
            if (endpoint.address == address)
                return endpoint.transfer == Transfer::Interrupt;
    return false;
}

void append(Bytes &to, const Bytes &bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

}

void UsbipDevice::receive(std::span<const std::uint8_t> bytes, nanoseconds at)
{
    reader.feed(bytes);
    while (auto request = reader.next()) {
        if (auto *transfer = std::get_if<usbip::Submit>(&*request))
            queues[transfer->address()].transfers.push_back({std::move(*transfer), at});
        else
            append(unlinkReplies, unlink(std::get<usbip::Unlink>(*request)));
    }
}

Bytes UsbipDevice::repliesDue(nanoseconds now)
{
    Bytes replies = std::exchange(unlinkReplies, {});
    for (auto queue = earliestDue(now); queue != queues.end(); queue = earliestDue(now)) {
        Queue &due = queue->second;
        const nanoseconds at = *dueTime(queue->first, due);
        const usbip::Submit transfer = std::move(due.transfers.front().transfer);
        due.transfers.pop_front();
        due.lastCompletion = at;
        append(replies, complete(transfer, at));
    }
    return replies;
}

std::optional<nanoseconds> UsbipDevice::nextCompletion() const
{
    std::optional<nanoseconds> next;
    for (const auto &[address, queue] : queues) {
        const auto due = dueTime(address, queue);
        if (due && (!next || *due < *next))
            next = due;
    }
    return next;
}

// The first frame boundary after the transfer arrived and after the one
// before it completed; for an IN endpoint, once the adapter has a packet.
std::optional<nanoseconds> UsbipDevice::dueTime(std::uint8_t address, const Queue &queue) const
{
    if (queue.transfers.empty())
        return std::nullopt;
    const nanoseconds earliest = nextFrameAfter(std::max(queue.transfers.front().arrived, queue.lastCompletion));
    if (address & 0x80)
        return model.nextPacketAt(address, earliest);
    return earliest;
}

// The queue whose transfer completes first, by `now`; of two that complete
// at the same boundary, a periodic one, else the one whose transfer arrived
// first. None: end().
std::map<std::uint8_t, UsbipDevice::Queue>::iterator UsbipDevice::earliestDue(nanoseconds now)
{
    auto earliest = queues.end();
    std::tuple<nanoseconds, bool, nanoseconds, std::uint32_t> earliestKey;
    for (auto queue = queues.begin(); queue != queues.end(); ++queue) {
        const auto due = dueTime(queue->first, queue->second);
        if (!due || *due > now)
            continue;
        const Pending &head = queue->second.transfers.front();
        const bool later = !isPeriodic(model.description(), queue->first);
        const auto key = std::tuple(*due, later, head.arrived, head.transfer.seqnum);
        if (earliest == queues.end() || key < earliestKey) {
            earliest = queue;
            earliestKey = key;
        }
    }
    return earliest;
}

// An OUT transfer reports all its bytes taken; an IN one gives what was
// read, no more than the host's buffer holds.
Bytes UsbipDevice::complete(const usbip::Submit &transfer, nanoseconds at)
{
    std::optional<Bytes> read;
    if (transfer.endpoint == 0)
        read = control(transfer, at);
    else if (transfer.in)
        read = model.sendPacket(transfer.address(), at);
    else
        read = Bytes{};
    if (!read)
        return usbip::submitReply(transfer.seqnum, -EPIPE, 0, {});
    if (!transfer.in)
        return usbip::submitReply(transfer.seqnum, 0, transfer.length, {});
    const auto length = std::min<std::size_t>(read->size(), transfer.length);
    return usbip::submitReply(transfer.seqnum, 0, static_cast<std::uint32_t>(length),
                              std::span(read->data(), length));
}

std::optional<Bytes> UsbipDevice::control(const usbip::Submit &transfer, nanoseconds at)
{
    if (isStandard(transfer.setup))
        return standardRequest(transfer.setup);
    return model.control(transfer.setup, transfer.data, at);
}

// GET_DESCRIPTOR of the device, its configuration and its strings, and
// SET_CONFIGURATION to its one configuration or none; nothing else, not even
// the device qualifier, which a full-speed-only device stalls.
std::optional<Bytes> UsbipDevice::standardRequest(const SetupPacket &setup) const
{
    const DeviceDescription &device = model.description();
    const auto descriptorIndex = static_cast<std::uint8_t>(setup.value & 0xFF);
    switch (requestKey(setup)) {
    case requestKey(RequestType::standardIn, getDescriptor):
        switch (setup.value >> 8) {
        case deviceDescriptorType:
            return deviceDescriptor(device);
        case configurationDescriptorType:
            if (descriptorIndex == 0)
                return configurationDescriptor(device);
            return std::nullopt;
        case stringDescriptorType:
            return stringDescriptor(device, descriptorIndex);
        }
        return std::nullopt;
    case requestKey(RequestType::standardOut, setConfiguration):
        if (setup.value <= 1)
            return Bytes{};
        return std::nullopt;
    }
    return std::nullopt;
}

// A transfer still waiting is dropped and never answered; one already
// answered leaves nothing to take back.
Bytes UsbipDevice::unlink(const usbip::Unlink &unlink)
{
    for (auto &[address, queue] : queues) {
        const auto victim = std::ranges::find_if(
            queue.transfers, [&](const Pending &pending) { return pending.transfer.seqnum == unlink.victim; });
        if (victim != queue.transfers.end()) {
            queue.transfers.erase(victim);
            return usbip::unlinkReply(unlink.seqnum, -ECONNRESET);
        }
    }
    return usbip::unlinkReply(unlink.seqnum, 0);
}
