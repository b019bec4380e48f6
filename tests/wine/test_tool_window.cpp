// The native window under Wine on the simulated bench: on the port buttons
// the focus starts on the chosen one, an arrow key opens its port exactly
// once, Tab passes them at the chosen one alone and opens nothing, and the
// wait cursor shows while the bus is busy; at 96, 144 and 192 dpi every
// control is at its place and its font scaled.
//
// Wine's buttons do not click an unchecked radio button that gets the focus
// other than by the mouse, as Windows' do; a local BUTTON class here does,
// unless told BM_SETDONTCLICK, so the window meets Windows' behaviour.

#include "checks.h"
#include "sim/sim_bench.h"
#include "window/window_layout.h"
#include "window_win32/tool_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// Windows' radio button, as far as the focus goes: one that gets the focus
// unchecked tells its parent it was clicked, unless BM_SETDONTCLICK said not.
WNDPROC systemButton = nullptr;
int focusesSeen = 0;

LRESULT CALLBACK windowsButton(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    constexpr wchar_t dontClick[] = L"tandrel.dontclick";
    if (message == BM_SETDONTCLICK)
        SetPropW(button, dontClick, reinterpret_cast<HANDLE>(wParam));
    const LRESULT result = CallWindowProcW(systemButton, button, message, wParam, lParam);
    const auto type = GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK;
    if (message == WM_SETFOCUS && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)) {
        ++focusesSeen;
        if (!GetPropW(button, dontClick) && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_UNCHECKED)
            SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
    }
    return result;
}

void actLikeWindowsButtons()
{
    WNDCLASSEXW button{};
    button.cbSize = sizeof button;
    GetClassInfoExW(nullptr, L"BUTTON", &button);
    systemButton = button.lpfnWndProc;
    button.lpfnWndProc = windowsButton;
    button.hInstance = GetModuleHandleW(nullptr);
    RegisterClassExW(&button);
}

struct KeyCase {
    const char *what;
    std::string_view focus; // the control that has the focus before the key
    WPARAM key;
    std::vector<std::string> opened; // the ports opened, in turn
    std::string_view focusAfter;
    bool busy; // whether the key runs an operation on the bus
};

// The window's controls are its children with the table's rows as ids from
// 100 on.
HWND control(HWND window, std::string_view name)
{
    return GetDlgItem(window, 100 + static_cast<int>(controlNamed(name) - controlLayouts.data()));
}

std::string nameOf(HWND window, HWND focus)
{
    const auto found = std::ranges::find_if(controlLayouts, [&](const ControlLayout &layout) {
        return control(window, layout.name) == focus;
    });
    return found == controlLayouts.end() ? "none" : std::string(found->name);
}

// The window run on a simulated bench: from its own message loop, once it
// shows, `act` on it, then, once that is handled, `inspect` it, and close it.
std::function<void(HWND)> acting;
std::function<void(HWND)> inspecting;

void CALLBACK nextStep(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND window = FindWindowW(L"TandrelWindow", nullptr);
    if (acting) {
        std::exchange(acting, nullptr)(window);
        return;
    }
    KillTimer(nullptr, timer);
    inspecting(window);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void runWindow(SimBench &bench, std::function<void(HWND)> act, std::function<void(HWND)> inspect)
{
    acting = std::move(act);
    inspecting = std::move(inspect);
    SetTimer(nullptr, 0, 200, nextStep);
    runToolWindow(bench, [] { return 0; });
}

void keysOnThePortButtons()
{
    const std::vector<KeyCase> cases{
        {"Right on the chosen COM2", "Option2", VK_RIGHT, {"COM3"}, "Option3", true},
        {"Left on the chosen COM2", "Option2", VK_LEFT, {"COM1"}, "Option1", true},
        {"Tab from the chosen COM2", "Option2", VK_TAB, {}, "Text3", false},
        {"Tab from Command6, past the unchosen COM3 and COM4", "Command6", VK_TAB, {}, "HScroll1", false},
        {"Left on the volume bar, a volume step", "HScroll1", VK_LEFT, {}, "HScroll1", true},
    };
    const HCURSOR waitCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)); // IDC_WAIT
    for (const KeyCase &test : cases) {
        SimBench bench;
        // Whether the wait cursor showed at each open and each line wait.
        std::vector<bool> busyDuringWaits;
        const auto observe = [&] { busyDuringWaits.push_back(GetCursor() == waitCursor); };
        bench.setRealWait([&](double) { observe(); });
        bench.setOpener([&](std::string_view settings) {
            observe();
            return SimBench::fourPorts(settings);
        });
        std::string focusAtStart;
        std::string focusAfter;
        bool busyAfter = true;
        runWindow(
            bench,
            [&](HWND window) {
                focusAtStart = nameOf(window, GetFocus());
                SetFocus(control(window, test.focus));
                bench.clearCalls();
                busyDuringWaits.clear();
                PostMessageW(GetFocus(), WM_KEYDOWN, test.key, 1);
            },
            [&](HWND window) {
                focusAfter = nameOf(window, GetFocus());
                busyAfter = GetCursor() == waitCursor;
            });

        std::vector<std::string> opened;
        for (const std::string &call : bench.calls())
            if (call.starts_with("OPENCOM "))
                opened.push_back(call.substr(8, 4));
        std::string list;
        for (const std::string &port : opened)
            list += " " + port;
        const std::string what = test.what;
        check(focusAtStart == "Option2", what + ": the focus starts on the chosen COM2 (" + focusAtStart + ")");
        check(opened == test.opened, what + ": opens" + (list.empty() ? " nothing" : list));
        check(focusAfter == test.focusAfter, what + ": the focus goes to " + focusAfter);
        check(std::ranges::all_of(busyDuringWaits, [](bool busy) { return busy; }) && !busyAfter
                  && busyDuringWaits.empty() != test.busy,
              what + ": the wait cursor at each of " + std::to_string(busyDuringWaits.size())
                  + " opens and line waits, and not after");
    }
    check(focusesSeen > 0, "the port buttons were made of the local BUTTON class that clicks on focus");
}

// The window at the resolution Wine was given (LogPixels): its client area
// and every control at its twips scaled by the DPI, within a pixel; the fonts
// at their points; nothing beyond the client area but Option4's right edge,
// as the layout has it. The client area is also saved as a picture.
struct Scale {
    UINT dpi;
    int width; // the client area, in pixels
    int height;
};
constexpr std::array scales{Scale{96, 331, 286}, Scale{144, 497, 429}, Scale{192, 662, 572}};

bool withinAPixel(long a, long b)
{
    return std::abs(a - b) <= 1;
}

int pixels(int twips, UINT dpi)
{
    return MulDiv(twips, static_cast<int>(dpi), 1440);
}

void checkControls(HWND window, UINT dpi)
{
    RECT client;
    GetClientRect(window, &client);
    for (const ControlLayout &layout : controlLayouts) {
        const HWND made = control(window, layout.name);
        RECT place;
        GetWindowRect(made, &place);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&place), 2);
        Twips twips = layout.place;
        if (const ControlLayout *frame = controlNamed(layout.parent)) {
            twips.left += frame->place.left;
            twips.top += frame->place.top;
        }
        const bool placed = withinAPixel(place.left, pixels(twips.left, dpi))
            && withinAPixel(place.top, pixels(twips.top, dpi)) && withinAPixel(place.right - place.left, pixels(twips.width, dpi))
            && withinAPixel(place.bottom - place.top, pixels(twips.height, dpi));
        const bool cutOff = place.right > client.right || place.bottom > client.bottom;
        // A scroll bar shows no text and keeps no font.
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(made, WM_GETFONT, 0, 0)), sizeof font, &font);
        const long fontPixels = layout.kind == ControlKind::ScrollBar ? 0 : std::lround(layout.points * dpi / 72);
        check(placed && cutOff == (layout.name == "Option4") && font.lfHeight == -fontPixels,
              std::string(layout.name) + " at " + std::to_string(dpi) + " dpi: " + std::to_string(place.left) + ","
                  + std::to_string(place.top) + " " + std::to_string(place.right - place.left) + "x"
                  + std::to_string(place.bottom - place.top) + (cutOff ? ", cut off" : "") + ", font "
                  + std::to_string(-font.lfHeight) + " px");
    }
}

// The client area as the screen shows it, saved as a 24-bit BMP, and two
// pixels of it probed: the window's face in its corner, the frequency box's
// white just inside its edge.
bool savePicture(HWND window, const char *path)
{
    RECT client;
    GetClientRect(window, &client);
    const HDC screen = GetDC(window);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO format{};
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, client.bottom, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    const HBITMAP picture = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ before = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
    RECT box;
    GetWindowRect(control(window, "Text3"), &box);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&box), 2);
    const COLORREF face = GetPixel(memory, 1, 1);
    const COLORREF inBox = GetPixel(memory, box.left + 3, box.top + 3);
    check(face == GetSysColor(COLOR_3DLIGHT) && inBox == GetSysColor(COLOR_WINDOW),
          "the picture shows the window's face in its corner and the box's white inside its edge");
    SelectObject(memory, before);
    const DWORD rowBytes = (static_cast<DWORD>(client.right) * 3 + 3) & ~3u;
    const DWORD imageBytes = rowBytes * static_cast<DWORD>(client.bottom);
    const DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    const BITMAPFILEHEADER header{0x4d42, offset + imageBytes, 0, 0, offset};
    FILE *file = std::fopen(path, "wb");
    const bool written = file && std::fwrite(&header, sizeof header, 1, file) == 1
        && std::fwrite(&format.bmiHeader, sizeof format.bmiHeader, 1, file) == 1
        && std::fwrite(bits, imageBytes, 1, file) == 1;
    if (file)
        std::fclose(file);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return written;
}

void scaledWindow(UINT dpi, const char *picture)
{
    const auto scale = std::ranges::find(scales, dpi, &Scale::dpi);
    SimBench bench;
    runWindow(bench, [](HWND window) { UpdateWindow(window); }, [&](HWND window) {
        const UINT seen = GetDpiForWindow(window);
        RECT client;
        GetClientRect(window, &client);
        check(scale != scales.end() && seen == dpi && withinAPixel(client.right, scale->width)
                  && withinAPixel(client.bottom, scale->height),
              "at " + std::to_string(seen) + " dpi the client area is " + std::to_string(client.right) + "x"
                  + std::to_string(client.bottom));
        checkControls(window, seen);
        if (picture)
            check(savePicture(window, picture), std::string("the window's picture saved as ") + picture);
    });
}

}

// test_tool_window [DPI [PICTURE.bmp]]: the keyboard, or the window at DPI.
int main(int argc, char *argv[])
{
    // As the programs' manifest declares: laid out by the monitor's DPI.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    actLikeWindowsButtons();
    if (argc > 1)
        scaledWindow(static_cast<UINT>(std::atoi(argv[1])), argc > 2 ? argv[2] : nullptr);
    else
        keysOnThePortButtons();
    return checkSummary();
}
