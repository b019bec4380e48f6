#include "window/i2c_window.h"

#include "window/window_operations.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace {

// 15 twips make one device-independent pixel, so Qt's high-DPI scaling keeps
// the proportions.
QRect pixels(Twips place)
{
    return {place.left / 15, place.top / 15, place.width / 15, place.height / 15};
}

QFont layoutFont(double points)
{
    QFont font(QString::fromUtf8(windowLayout.fontFamily.data(), qsizetype(windowLayout.fontFamily.size())));
    font.setPointSizeF(points);
    font.setBold(windowLayout.bold);
    return font;
}

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QWidget *makeControl(const ControlLayout &control, QWidget *parent)
{
    switch (control.kind) {
    case ControlKind::PushButton:
        return new QPushButton(text(control.caption), parent);
    case ControlKind::TextBox:
        return new QLineEdit(text(control.caption), parent);
    case ControlKind::Frame:
        return new QGroupBox(text(control.caption), parent);
    case ControlKind::ScrollBar:
        return new QScrollBar(Qt::Horizontal, parent);
    case ControlKind::PortButton:
        return new QRadioButton(text(control.caption), parent);
    }
    return nullptr;
}

// The control of that name in the layout table; the window itself for none.
QWidget *controlIn(QWidget *window, std::string_view name)
{
    return name.empty() ? window : window->findChild<QWidget *>(text(name));
}

// A cursor over every window of the tool for as long as it lives: the wait
// cursor while an operation holds the window, which takes no input until the
// bus is done, and the arrow over a message asked in the middle of one.
class CursorOverride {
public:
    explicit CursorOverride(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~CursorOverride() { QApplication::restoreOverrideCursor(); }
    CursorOverride(const CursorOverride &) = delete;
    CursorOverride &operator=(const CursorOverride &) = delete;
};

template <typename Control>
void bind(Control *&member, const QWidget &window, std::string_view name)
{
    member = window.findChild<Control *>(text(name));
}

}

I2C::I2C(RSCOM &port, ShowMessage show)
    : showMessage(std::move(show)),
      ports(port,
            [this](std::string_view text) {
                const CursorOverride arrow(Qt::ArrowCursor);
                showMessage(QString::fromUtf8(text.data(), qsizetype(text.size())));
            }),
      tuner(port)
{
    layOut();
    connectEvents();
    Load();
}

void I2C::layOut()
{
    setObjectName(text(windowLayout.name));
    setWindowTitle(text(windowLayout.caption));
    const QRect place = pixels(windowLayout.place);
    setFixedSize(place.size());
    move(place.topLeft());
    setFont(layoutFont(windowPoints));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Midlight));
    setPalette(colours);
    setAutoFillBackground(true);

    for (const ControlLayout &layout : controlLayouts) {
        QWidget *made = makeControl(layout, controlIn(this, layout.parent));
        made->setObjectName(text(layout.name));
        made->setGeometry(pixels(layout.place));
        if (layout.points != windowPoints)
            made->setFont(layoutFont(layout.points));
    }
    bind(Command1, *this, "Command1");
    bind(Text3, *this, "Text3");
    bind(Command2, *this, "Command2");
    bind(Command4, *this, "Command4");
    bind(Frame1, *this, "Frame1");
    bind(HScroll1, *this, "HScroll1");
    bind(Command3, *this, "Command3");
    bind(Text4, *this, "Text4");
    bind(Command5, *this, "Command5");
    bind(Command6, *this, "Command6");
    bind(Option1, *this, "Option1");
    bind(Option2, *this, "Option2");
    bind(Option3, *this, "Option3");
    bind(Option4, *this, "Option4");

    HScroll1->setRange(volumeMinimum, volumeMaximum);
    HScroll1->setSingleStep(volumeStep);
    HScroll1->setPageStep(volumeStep);
    HScroll1->setValue(volumeMaximum);
    // A drag of the thumb changes the value once, on release.
    HScroll1->setTracking(false);
    // Qt's scroll bars step up with the Left key by default; the volume bar
    // goes the way its arrow points, and it takes the focus from Tab.
    HScroll1->setInvertedControls(false);
    HScroll1->setFocusPolicy(Qt::StrongFocus);

    // Each port button's id in the group is its port's number. Qt makes the
    // group's buttons one Tab stop, the chosen one, as a group of option
    // buttons is on every desktop; the arrow keys move the choice within it.
    portButtons = new QButtonGroup(this);
    for (const ControlLayout &layout : controlLayouts) {
        if (layout.kind == ControlKind::PortButton)
            portButtons->addButton(qobject_cast<QRadioButton *>(controlIn(this, layout.name)), layout.port);
    }
    portButtons->button(startPort)->setChecked(true);

    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        setTabOrder(controlIn(this, tabOrder[i - 1]), controlIn(this, tabOrder[i]));
}

// Each push button runs its operation from the table, on its band's box.
void I2C::connectEvents()
{
    for (const ControlLayout &layout : controlLayouts) {
        if (layout.kind != ControlKind::PushButton)
            continue;
        auto *box = layout.box.empty() ? nullptr : qobject_cast<QLineEdit *>(controlIn(this, layout.box));
        auto *button = qobject_cast<QPushButton *>(controlIn(this, layout.name));
        connect(button, &QPushButton::clicked, this, [this, operation = layout.operation, box] {
            const CursorOverride busy(Qt::WaitCursor);
            if (const auto shown = runButton(operation, tuner, box ? box->text().toStdString() : std::string()))
                box->setText(QString::fromStdString(*shown));
        });
    }
    connect(HScroll1, &QScrollBar::valueChanged, this, [this](int value) {
        const CursorOverride busy(Qt::WaitCursor);
        tuner.Set_Volume(value);
    });

    // Open_Port runs on every click of a port button, the selected one too, so
    // one click reopens a port whose adapter was plugged back in. The keyboard
    // clicks as well: an arrow key on the selected button moves the selection
    // by clicking the next one, the space bar clicks the focused one.
    // Selecting a button in code opens nothing.
    connect(portButtons, &QButtonGroup::idClicked, this, [this](int n) {
        const CursorOverride busy(Qt::WaitCursor);
        ports.Open_Port(n);
    });
}

// Start-up chooses COM1 as the user would, with a click, so its port opens
// through the same binding. The chosen port button has the focus when the
// window first shows, as the one Tab stop of the port buttons.
void I2C::Load()
{
    {
        const CursorOverride busy(Qt::WaitCursor);
        ports.startUp([this] { Option1->click(); });
    }
    portButtons->checkedButton()->setFocus();
}

// Unload: never refuses the closing.
void I2C::closeEvent(QCloseEvent *event)
{
    ports.shutDown();
    event->accept();
}
