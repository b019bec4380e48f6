#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The eight bytes that open every control transfer.
struct SetupPacket {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;

    bool readsFromDevice() const { return (requestType & 0x80) != 0; }
};

// bmRequestType as the drivers give it: direction, type (standard, class,
// vendor) and recipient (device, interface).
namespace RequestType {
inline constexpr std::uint8_t standardOut = 0x00;
inline constexpr std::uint8_t standardIn = 0x80;
inline constexpr std::uint8_t classInterfaceOut = 0x21;
inline constexpr std::uint8_t classInterfaceIn = 0xA1;
inline constexpr std::uint8_t vendorDeviceOut = 0x40;
inline constexpr std::uint8_t vendorDeviceIn = 0xC0;
inline constexpr std::uint8_t vendorInterfaceOut = 0x41;
inline constexpr std::uint8_t vendorInterfaceIn = 0xC1;
}

// One key per request type and request, for a control handler's switch.
constexpr std::uint16_t requestKey(std::uint8_t requestType, std::uint8_t request)
{
    return static_cast<std::uint16_t>(requestType << 8 | request);
}
inline std::uint16_t requestKey(const SetupPacket &setup)
{
    return requestKey(setup.requestType, setup.request);
}

enum class Transfer : std::uint8_t { Bulk = 2, Interrupt = 3 };

struct Endpoint {
    std::uint8_t address; // bit 7 set for IN
    Transfer transfer;
    std::uint16_t maxPacketSize;
    std::uint8_t interval = 0; // frames between polls, for an interrupt endpoint
};

// An interface numbered by its place in the configuration, with the
// class-specific descriptors that go between it and its endpoints.
struct Interface {
    std::uint8_t interfaceClass;
    std::uint8_t subClass;
    std::uint8_t protocol;
    std::span<const std::uint8_t> classSpecific;
    std::span<const Endpoint> endpoints;
};

// What a full-speed device with one configuration tells about itself. The
// strings are numbered 1 (manufacturer), 2 (product) and 3 (serial number);
// an empty one has no descriptor, and the device descriptor gives index 0.
struct DeviceDescription {
    std::uint16_t usbVersion; // bcdUSB
    std::uint8_t deviceClass; // subclass and protocol are 0 on all of them
    std::uint8_t controlPacketSize; // bMaxPacketSize0
    std::uint16_t vendor;
    std::uint16_t product;
    std::uint16_t deviceVersion; // bcdDevice, by which drivers tell chip types apart
    std::string_view manufacturer;
    std::string_view productName;
    std::string_view serialNumber;
    std::uint8_t attributes; // bmAttributes of the configuration
    std::uint8_t maxPower; // in units of 2 mA
    std::span<const Interface> interfaces;
};

// GET_DESCRIPTOR's answers, whole; the caller gives no more than was asked.
Bytes deviceDescriptor(const DeviceDescription &device);
Bytes configurationDescriptor(const DeviceDescription &device);
// Index 0 lists the languages (US English alone); none for an index the
// device has no string at.
std::optional<Bytes> stringDescriptor(const DeviceDescription &device, std::uint8_t index);
