/*
 * Builds the byte images of the standard USB descriptors from a DeviceDescription: the device
 * descriptor, the configuration with its interfaces, class-specific bytes and endpoints, and the
 * string descriptors. Words go out low byte first through appendWord, and lengths that depend on
 * the content are patched in once the rest is built. String indices are fixed at 1, 2 and 3, and
 * stringIndex and stringAt share that numbering, so an index the device descriptor gives is one
 * stringDescriptor answers.
 */
#include "testbench/usb_adapters/usb_descriptors.h"

#include <array>

namespace {

// bDescriptorType, as USB 2.0 table 9-5 numbers them.
constexpr std::uint8_t deviceType = 1;
constexpr std::uint8_t configurationType = 2;
constexpr std::uint8_t stringType = 3;
constexpr std::uint8_t interfaceType = 4;
constexpr std::uint8_t endpointType = 5;

constexpr std::uint16_t usEnglish = 0x0409;

// Little-endian, as USB descriptors store words: 0x0409 goes out as 0x09, then 0x04.
void appendWord(Bytes &bytes, std::uint16_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
}

std::uint8_t stringIndex(std::string_view text, std::uint8_t index)
{
    // An empty string gets index 0, which means no string, so the host has no index to ask for.
    return text.empty() ? 0 : index;
}

std::string_view stringAt(const DeviceDescription &device, std::uint8_t index)
{
    const std::array strings{device.manufacturer, device.productName, device.serialNumber};
    // An index outside 1 to 3 gives an empty view, which stringDescriptor turns into no
    // descriptor.
    return index >= 1 && index <= strings.size() ? strings[index - 1u] : std::string_view{};
}

}

Bytes deviceDescriptor(const DeviceDescription &device)
{
    // After bLength 18 and the type come bcdUSB, the class with subclass and protocol 0, the
    // control packet size, vendor, product, bcdDevice, the three string indices and a count of one
    // configuration.
    Bytes bytes{18, deviceType};
    appendWord(bytes, device.usbVersion);
    bytes.insert(bytes.end(), {device.deviceClass, 0, 0, device.controlPacketSize});
    appendWord(bytes, device.vendor);
    appendWord(bytes, device.product);
    appendWord(bytes, device.deviceVersion);
    bytes.insert(bytes.end(), {stringIndex(device.manufacturer, 1), stringIndex(device.productName, 2),
                               stringIndex(device.serialNumber, 3), 1});
    return bytes;
}

// The configuration, then each interface followed by its class-specific
// descriptors and its endpoints, with the total length filled in at the end.
Bytes configurationDescriptor(const DeviceDescription &device)
{
    // wTotalLength starts as 0, 0 in bytes 2 and 3; the configuration value is 1, with no string
    // of its own.
    Bytes bytes{9, configurationType, 0, 0, static_cast<std::uint8_t>(device.interfaces.size()), 1, 0,
                device.attributes, device.maxPower};
    std::uint8_t number = 0;
    for (const Interface &interface : device.interfaces) {
        bytes.insert(bytes.end(), {9, interfaceType, number++, 0, static_cast<std::uint8_t>(interface.endpoints.size()),
                                   interface.interfaceClass, interface.subClass, interface.protocol, 0});
        bytes.insert(bytes.end(), interface.classSpecific.begin(), interface.classSpecific.end());
        for (const Endpoint &endpoint : interface.endpoints) {
            const auto transfer = static_cast<std::uint8_t>(endpoint.transfer);
            bytes.insert(bytes.end(), {7, endpointType, endpoint.address, transfer});
            appendWord(bytes, endpoint.maxPacketSize);
            bytes.push_back(endpoint.interval);
        }
    }
    // For one interface with two endpoints and no class-specific bytes, the total is 9 + 9 + 2 × 7
    // = 32, stored as 32, 0.
    const auto total = static_cast<std::uint16_t>(bytes.size());
    bytes[2] = static_cast<std::uint8_t>(total & 0xFF);
    bytes[3] = static_cast<std::uint8_t>(total >> 8);
    return bytes;
}

// UTF-16LE; the strings are ASCII.
std::optional<Bytes> stringDescriptor(const DeviceDescription &device, std::uint8_t index)
{
    // bLength stays 0 until the end, where it becomes the size: two header bytes plus two per
    // letter, so a two-letter string gives 6.
    Bytes bytes{0, stringType};
    if (index == 0) {
        appendWord(bytes, usEnglish);
    } else {
        const std::string_view text = stringAt(device, index);
        if (text.empty())
            return std::nullopt;
        for (const char letter : text)
            appendWord(bytes, static_cast<std::uint8_t>(letter));
    }
    bytes[0] = static_cast<std::uint8_t>(bytes.size());
    return bytes;
}
