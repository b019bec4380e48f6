#include "window_win32/tool_window.h"

#include "port/port_selection.h"
#include "port/wide_text_win32.h"
#include "stop_request/stop_request.h"
#include "stop_request/test_pause.h"
#include "tuner/tuner.h"
#include "window/window_layout.h"
#include "window/window_operations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commctrl.h>

namespace {

constexpr wchar_t windowClass[] = L"TandrelWindow";
constexpr int twipsPerInch = 1440;
constexpr int pointsPerInch = 72;
// Control ids are the rows of the layout table from here on, clear of the
// dialog manager's IDOK and IDCANCEL, which Enter and Escape send.
constexpr int firstControlId = 100;

// The window's face: Qt's Midlight, Windows' 3-D light.
constexpr int faceColour = COLOR_3DLIGHT;

int scaled(int twips, UINT dpi)
{
    return MulDiv(twips, static_cast<int>(dpi), twipsPerInch);
}

std::size_t rowOf(std::string_view name)
{
    return static_cast<std::size_t>(controlNamed(name) - controlLayouts.data());
}

// A control's place in the window: a control inside a frame is a child of the
// window here, not of the frame, so that its messages reach the window.
Twips placeInWindow(const ControlLayout &control)
{
    Twips place = control.place;
    if (const ControlLayout *parent = controlNamed(control.parent)) {
        place.left += parent->place.left;
        place.top += parent->place.top;
    }
    return place;
}

struct ControlClass {
    const wchar_t *name;
    DWORD style;
    DWORD extendedStyle;
};

// Port buttons are checked by the window itself, so that a click on the
// chosen one still reaches the port selection and the keyboard moves the
// choice as it does in the Qt window. They are one Tab stop, the chosen one
// (see showChosen).
ControlClass classOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::PushButton:
        return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::TextBox:
        return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::Frame:
        return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::ScrollBar:
        return {L"SCROLLBAR", SBS_HORZ | WS_TABSTOP, 0};
    case ControlKind::PortButton:
        return {L"BUTTON", BS_RADIOBUTTON, 0};
    }
    return {L"STATIC", 0, 0};
}

// The wait cursor while an operation holds the window, which takes no input
// until the bus is done; the cursor it replaced comes back at the end.
class BusyCursor {
public:
    BusyCursor() : replaced(SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)))) {} // IDC_WAIT
    ~BusyCursor() { SetCursor(replaced); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    HCURSOR replaced;
};

class ToolWindow {
public:
    ToolWindow(RSCOM &port, std::function<int()> ended);
    ~ToolWindow();
    ToolWindow(const ToolWindow &) = delete;
    ToolWindow &operator=(const ToolWindow &) = delete;

    int run();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void create();
    void end();
    void stop();
    void layOut(UINT dpi);
    bool keyDown(HWND focus, WPARAM key);
    void command(std::size_t row, UINT notification);
    void scroll(WPARAM request);
    void setVolume(int value);
    void choosePort(int port);
    void showChosen(int port);
    HWND chosenPortButton() const;
    void showMessage(std::string_view text);
    std::optional<std::size_t> rowOf(HWND control) const;

    PortSelection ports;
    Tuner tuner;
    std::function<int()> ending; // empty once called
    int exitStatus = 0;
    HWND window = nullptr;
    bool running = false; // start-up is over, the message loop runs
    std::array<HWND, controlLayouts.size()> controls{};
    std::array<HFONT, 2> fonts{}; // the window's, the boxes' larger one
    int volume = volumeMaximum;
};

ToolWindow::ToolWindow(RSCOM &port, std::function<int()> ended)
    : ports(port, [this](std::string_view text) { showMessage(text); }), tuner(port), ending(std::move(ended))
{
    create();
    closeWindowOnStop(window);
    const BusyCursor busy;
    ports.startUp([this] { choosePort(1); });
}

ToolWindow::~ToolWindow()
{
    closeWindowOnStop(nullptr);
    for (HFONT font : fonts)
        DeleteObject(font);
}

void ToolWindow::create()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = procedure;
    description.hInstance = instance;
    description.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    description.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    description.hbrBackground = GetSysColorBrush(faceColour);
    description.lpszClassName = windowClass;
    RegisterClassExW(&description);

    // A fixed size, as the Qt window has: no sizing border, no maximize box.
    CreateWindowExW(WS_EX_CONTROLPARENT, windowClass, wideText(windowLayout.caption).c_str(),
                    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);

    // Made in tab order, since the dialog manager's Tab follows the order in
    // which the window's children were made.
    for (std::string_view name : tabOrder) {
        const std::size_t row = ::rowOf(name);
        const ControlLayout &layout = controlLayouts[row];
        const ControlClass kind = classOf(layout.kind);
        controls[row] = CreateWindowExW(kind.extendedStyle, kind.name, wideText(layout.caption).c_str(),
                                        WS_CHILD | WS_VISIBLE | kind.style, 0, 0, 0, 0, window,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(firstControlId + row)),
                                        instance, nullptr);
    }
    const HWND volumeBar = controls[::rowOf("HScroll1")];
    SCROLLINFO range{};
    range.cbSize = sizeof range;
    range.fMask = SIF_RANGE | SIF_POS;
    range.nMin = volumeMinimum;
    range.nMax = volumeMaximum;
    range.nPos = volume;
    SetScrollInfo(volumeBar, SB_CTL, &range, FALSE);
    // Windows clicks an unchecked radio button that gets the focus other than
    // by the mouse; here only a click or an arrow key chooses a port, so
    // that moving the focus never opens one.
    for (const ControlLayout &layout : controlLayouts)
        if (layout.kind == ControlKind::PortButton)
            SendMessageW(controls[::rowOf(layout.name)], BM_SETDONTCLICK, TRUE, 0);
    showChosen(startPort);

    const UINT dpi = GetDpiForWindow(window);
    const Twips place = windowLayout.place;
    RECT outside{0, 0, scaled(place.width, dpi), scaled(place.height, dpi)};
    AdjustWindowRectExForDpi(&outside, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
    SetWindowPos(window, nullptr, scaled(place.left, dpi), scaled(place.top, dpi), outside.right - outside.left,
                 outside.bottom - outside.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layOut(dpi);
}

// Places, sizes and fonts at the window's resolution: twips scaled by its
// DPI, again whenever the window moves to a monitor of another one.
void ToolWindow::layOut(UINT dpi)
{
    for (std::size_t n = 0; n < fonts.size(); ++n) {
        const double points = n == 0 ? windowPoints : frequencyPoints;
        DeleteObject(fonts[n]);
        fonts[n] = CreateFontW(-static_cast<int>(std::lround(points * dpi / pointsPerInch)), 0, 0, 0,
                               windowLayout.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                               wideText(windowLayout.fontFamily).c_str());
    }
    for (std::size_t row = 0; row < controlLayouts.size(); ++row) {
        const ControlLayout &layout = controlLayouts[row];
        const Twips place = placeInWindow(layout);
        MoveWindow(controls[row], scaled(place.left, dpi), scaled(place.top, dpi), scaled(place.width, dpi),
                   scaled(place.height, dpi), TRUE);
        const HFONT font = fonts[layout.points == windowPoints ? 0 : 1];
        SendMessageW(controls[row], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

// A request during start-up closed its message boxes; the window closes
// as soon as start-up is over, without being shown.
int ToolWindow::run()
{
    running = true;
    if (stopRequested()) {
        end();
        DestroyWindow(window);
    } else {
        ShowWindow(window, SW_SHOWDEFAULT);
        SetFocus(chosenPortButton());
        pauseForTest("window");
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_KEYDOWN && keyDown(message.hwnd, message.wParam))
            continue;
        if (IsDialogMessageW(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK ToolWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *self = static_cast<ToolWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        self->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (auto *self = reinterpret_cast<ToolWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handle(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// The window only routes messages: clicks to the operations of the layout
// table, the volume bar to the chip's volume, closing to the shut-down.
LRESULT ToolWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (const auto row = rowOf(reinterpret_cast<HWND>(lParam)))
            command(*row, HIWORD(wParam));
        return 0;
    case WM_HSCROLL:
        scroll(wParam);
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(faceColour));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(faceColour));
    case WM_DPICHANGED: {
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        layOut(HIWORD(wParam));
        return 0;
    }
    case WM_CLOSE:
        end();
        DestroyWindow(window);
        return 0;
    case stopWindowMessage:
        stop();
        return 0;
    case WM_ENDSESSION:
        // The session ends and the program with it, without a WM_CLOSE:
        // Windows may end the process as soon as this returns.
        if (wParam)
            end();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(exitStatus);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The program's end, once, whichever way it comes: the port let go, then
// whatever the program does last.
void ToolWindow::end()
{
    if (!ending)
        return;
    ports.shutDown();
    exitStatus = std::exchange(ending, nullptr)();
}

// A console event asks the program to end: a message box open now is closed
// as if OK was pressed, and the window closes once the click that showed
// the box has ended, through the message loop, as the user closes it.
void ToolWindow::stop()
{
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND box, LPARAM) {
            wchar_t kind[8];
            if (GetClassNameW(box, kind, 8) && std::wstring_view(kind) == L"#32770")
                PostMessageW(box, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
    if (running)
        PostMessageW(window, WM_CLOSE, 0, 0);
}

void ToolWindow::command(std::size_t row, UINT notification)
{
    if (notification != BN_CLICKED)
        return;
    const ControlLayout &layout = controlLayouts[row];
    if (layout.kind == ControlKind::PortButton) {
        choosePort(layout.port);
        return;
    }
    if (layout.kind != ControlKind::PushButton)
        return;
    const HWND box = layout.box.empty() ? nullptr : controls[::rowOf(layout.box)];
    std::wstring text(box ? static_cast<std::size_t>(GetWindowTextLengthW(box)) + 1 : 1, L'\0');
    if (box)
        text.resize(static_cast<std::size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    const BusyCursor busy;
    if (const auto shown = runButton(layout.operation, tuner, utf8Text(text)))
        SetWindowTextW(box, wideText(*shown).c_str());
}

// Every step of the bar, by arrow, trough or key, sends the volume once; a
// drag sends it once, on release; a step that changes nothing sends nothing.
void ToolWindow::scroll(WPARAM request)
{
    switch (LOWORD(request)) {
    case SB_LINELEFT:
    case SB_PAGELEFT:
        setVolume(volume - volumeStep);
        break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
        setVolume(volume + volumeStep);
        break;
    case SB_LEFT:
        setVolume(volumeMinimum);
        break;
    case SB_RIGHT:
        setVolume(volumeMaximum);
        break;
    case SB_THUMBPOSITION:
        setVolume(static_cast<int>(HIWORD(request)));
        break;
    default:
        break;
    }
}

void ToolWindow::setVolume(int value)
{
    value = std::clamp(value, volumeMinimum, volumeMaximum);
    if (value == volume)
        return;
    volume = value;
    SetScrollPos(controls[::rowOf("HScroll1")], SB_CTL, volume, TRUE);
    const BusyCursor busy;
    tuner.Set_Volume(volume);
}

// The keys the Qt window takes otherwise than Windows' dialog manager would:
// Enter and Escape do nothing; an arrow on a push button moves the focus as
// Tab does; Left and Right on a port button move the choice to the next port
// button that way (clicking it, if the one left was chosen); the volume bar
// goes up with Right, Up and Page Up, down with Left, Down and Page Down, to
// its ends with Home and End. Gives whether the key was taken.
bool ToolWindow::keyDown(HWND focus, WPARAM key)
{
    if (key == VK_RETURN || key == VK_ESCAPE)
        return true;
    const auto row = rowOf(focus);
    if (!row)
        return false;
    const ControlLayout &layout = controlLayouts[*row];
    const bool back = key == VK_LEFT || key == VK_UP;
    const bool arrow = back || key == VK_RIGHT || key == VK_DOWN;
    switch (layout.kind) {
    case ControlKind::PushButton:
        if (arrow)
            SetFocus(GetNextDlgTabItem(window, focus, back));
        return arrow;
    case ControlKind::PortButton: {
        if (!arrow)
            return false;
        const int next = layout.port + (key == VK_LEFT ? -1 : 1);
        const auto neighbour = std::ranges::find(controlLayouts, next, &ControlLayout::port);
        if ((key == VK_LEFT || key == VK_RIGHT) && next > 0 && neighbour != controlLayouts.end()) {
            const bool chosen = SendMessageW(focus, BM_GETCHECK, 0, 0) == BST_CHECKED;
            SetFocus(controls[::rowOf(neighbour->name)]);
            if (chosen)
                choosePort(next);
        }
        return true;
    }
    case ControlKind::ScrollBar:
        switch (key) {
        case VK_RIGHT:
        case VK_UP:
        case VK_PRIOR:
            setVolume(volume + volumeStep);
            return true;
        case VK_LEFT:
        case VK_DOWN:
        case VK_NEXT:
            setVolume(volume - volumeStep);
            return true;
        case VK_HOME:
            setVolume(volumeMinimum);
            return true;
        case VK_END:
            setVolume(volumeMaximum);
            return true;
        default:
            return false;
        }
    case ControlKind::TextBox:
    case ControlKind::Frame:
        return false;
    }
    return false;
}

// As a click on port button n: it becomes the chosen one, and its port is
// opened, even when it was chosen already.
void ToolWindow::choosePort(int port)
{
    showChosen(port);
    const BusyCursor busy;
    ports.Open_Port(port);
}

// Checks port button n alone and makes it the group's one Tab stop, as
// Windows does for a group of option buttons: Tab reaches the ports once, at
// the chosen one, in its place in the tab order.
void ToolWindow::showChosen(int port)
{
    for (std::size_t row = 0; row < controlLayouts.size(); ++row) {
        if (controlLayouts[row].kind != ControlKind::PortButton)
            continue;
        const bool chosen = controlLayouts[row].port == port;
        SendMessageW(controls[row], BM_SETCHECK, chosen ? BST_CHECKED : BST_UNCHECKED, 0);
        const LONG_PTR style = GetWindowLongPtrW(controls[row], GWL_STYLE);
        SetWindowLongPtrW(controls[row], GWL_STYLE, chosen ? style | WS_TABSTOP : style & ~LONG_PTR{WS_TABSTOP});
    }
}

HWND ToolWindow::chosenPortButton() const
{
    for (std::size_t row = 0; row < controlLayouts.size(); ++row)
        if (controlLayouts[row].kind == ControlKind::PortButton
            && SendMessageW(controls[row], BM_GETCHECK, 0, 0) == BST_CHECKED)
            return controls[row];
    return nullptr;
}

// Messages at start-up come before the window is shown and stand alone; later
// ones stand over the window.
// Once a stop is requested no box is shown: nobody is to wait for an OK then.
void ToolWindow::showMessage(std::string_view text)
{
    if (stopRequested())
        return;
    pauseForTest("message-box");
    const HWND owner = IsWindowVisible(window) ? window : nullptr;
    MessageBoxW(owner, wideText(text).c_str(), L"Tandrel", MB_OK);
}

std::optional<std::size_t> ToolWindow::rowOf(HWND control) const
{
    const auto found = std::ranges::find(controls, control);
    if (!control || found == controls.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - controls.begin());
}

}

int runToolWindow(RSCOM &port, std::function<int()> ended)
{
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
    ToolWindow window(port, std::move(ended));
    return window.run();
}
