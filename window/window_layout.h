#pragma once

#include <array>
#include <string_view>

// The tool's one window as data: every control's name, kind, caption, place
// and font, the order Tab visits them in, and the operation each one starts.
// The Qt window and the native Windows window are both built from this table,
// so the two cannot drift apart.
//
// Places and sizes are in twips, 1440 to the inch: 15 to a pixel at 96 dots
// per inch, so each window scales them by its own resolution.

struct Twips {
    int left;
    int top;
    int width;
    int height;
};

enum class ControlKind { PushButton, TextBox, Frame, ScrollBar, PortButton };

// What a control starts when it is clicked or changed.
enum class Operation {
    None,
    FmPowerUp,
    AmPowerUp,
    FmTune, // tunes to the number in the control's box
    AmTune,
    FmSeek, // seeks and shows where the chip stopped in the control's box
    AmSeek,
    SetVolume, // sends the scroll bar's value
    OpenPort, // opens the control's port, the chosen one too
};

struct ControlLayout {
    std::string_view name;
    ControlKind kind;
    std::string_view caption; // UTF-8; a text box's starting text
    Twips place; // within the window, or within the parent's frame
    std::string_view parent; // empty: the window itself
    double points; // the font size; the family and weight are the window's
    Operation operation = Operation::None;
    std::string_view box = {}; // the text box a tune reads and a seek writes
    int port = 0; // a port button's COM number
};

struct WindowLayout {
    std::string_view name;
    std::string_view caption;
    Twips place; // where the window first stands, and its inside's size
    std::string_view fontFamily;
    bool bold;
};

inline constexpr WindowLayout windowLayout{"I2C", "Quorvel, 32 kHz", {1590, 1500, 4965, 4290}, "MS Sans Serif", true};

inline constexpr double windowPoints = 8.25;
inline constexpr double frequencyPoints = 13.5;

inline constexpr std::array<ControlLayout, 14> controlLayouts{{
    {"Command1", ControlKind::PushButton, "FM", {240, 120, 1935, 495}, {}, windowPoints, Operation::FmPowerUp},
    {"Text3", ControlKind::TextBox, "8800", {240, 840, 1215, 495}, {}, frequencyPoints},
    {"Command2", ControlKind::PushButton, "/100 MHz", {1800, 840, 1095, 495}, {}, windowPoints, Operation::FmTune,
     "Text3"},
    {"Command4", ControlKind::PushButton, "Suchen", {3480, 840, 1215, 495}, {}, windowPoints, Operation::FmSeek,
     "Text3"},
    {"Frame1", ControlKind::Frame, "Lautstärke", {240, 1560, 4455, 615}, {}, windowPoints},
    {"HScroll1", ControlKind::ScrollBar, "", {1200, 240, 3135, 255}, "Frame1", windowPoints, Operation::SetVolume},
    {"Command3", ControlKind::PushButton, "AM", {240, 2400, 1935, 495}, {}, windowPoints, Operation::AmPowerUp},
    {"Text4", ControlKind::TextBox, "549", {240, 3120, 1215, 495}, {}, frequencyPoints},
    {"Command5", ControlKind::PushButton, " kHz", {1800, 3120, 1095, 495}, {}, windowPoints, Operation::AmTune,
     "Text4"},
    {"Command6", ControlKind::PushButton, "Suchen", {3480, 3120, 1215, 495}, {}, windowPoints, Operation::AmSeek,
     "Text4"},
    {"Option1", ControlKind::PortButton, "COM1", {360, 3840, 1095, 255}, {}, windowPoints, Operation::OpenPort, {}, 1},
    {"Option2", ControlKind::PortButton, "COM2", {1560, 3840, 1095, 255}, {}, windowPoints, Operation::OpenPort, {}, 2},
    {"Option3", ControlKind::PortButton, "COM3", {2760, 3840, 1095, 255}, {}, windowPoints, Operation::OpenPort, {}, 3},
    {"Option4", ControlKind::PortButton, "COM4", {3960, 3840, 1095, 255}, {}, windowPoints, Operation::OpenPort, {}, 4},
}};

// The controls in the order Tab visits them. The frame takes no focus itself,
// so the volume bar inside it follows COM4.
inline constexpr std::array<std::string_view, 14> tabOrder{
    "Option1", "Option2", "Text3", "Text4", "Command1", "Command2", "Command3",
    "Command4", "Command5", "Command6", "Option3", "Option4", "Frame1", "HScroll1"};

// The volume bar: the chip's volume range, one step per arrow, trough click or
// key, and the chip's own volume after a power-up as where it starts.
inline constexpr int volumeMinimum = 0;
inline constexpr int volumeMaximum = 63;
inline constexpr int volumeStep = 1;

// The port button chosen at start, before the start-up tries its port.
inline constexpr int startPort = 2;

// The row of that name, or null.
constexpr const ControlLayout *controlNamed(std::string_view name)
{
    for (const ControlLayout &control : controlLayouts)
        if (control.name == name)
            return &control;
    return nullptr;
}

// Every name the table refers to is one of its rows. Asked by name, not by
// row address: GCC cannot compare addresses within the table at compile time
// when AddressSanitizer instruments it.
static_assert([] {
    const auto known = [](std::string_view name) {
        for (const ControlLayout &control : controlLayouts)
            if (control.name == name)
                return true;
        return false;
    };
    for (const ControlLayout &control : controlLayouts)
        if ((!control.parent.empty() && !known(control.parent)) || (!control.box.empty() && !known(control.box)))
            return false;
    for (std::string_view name : tabOrder)
        if (!known(name))
            return false;
    return true;
}());
