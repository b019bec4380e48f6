/*
 * Checks the Qt window, built on a WindowOnBench, against its fixed layout table and checks the
 * volume bar's traffic to the bus. init builds a fresh window for each test, shows it and waits
 * until it is exposed, then clears the bench's record, so each test sees only what its own actions
 * send. controls runs once per row of controls_data and turns twips into pixels at 15 to a pixel.
 * centreOf asks the style where each part of the bar lies, so clicks land on that part in any
 * style. volumesSent turns the recorded bus writes into "property=value" texts for the volume
 * tests to compare.
 */
#include "window_fixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

// The window as built, against its layout table, and the volume bar's
// change events as a person would cause them.
class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void window();
    void drawnAtTheScreensScale();
    void controls_data();
    void controls();
    void tabOrder();
    void portButtonsAreOneGroup();
    void volumeBar();
    void volumeBarChanges_data();
    void volumeBarChanges();
    void volumeBarDragSendsOnceOnRelease();

private:
    QStringList volumesSent() const;
    QPoint centreOf(QStyle::SubControl part) const;

    std::unique_ptr<WindowOnBench> tool;
};

void WindowLayoutTest::init()
{
    tool = std::make_unique<WindowOnBench>();
    tool->open();
    tool->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(tool->window.get()));
    // Clearing comes after the window is exposed, so the calls and messages of start-up and
    // showing stay out of every test's record.
    tool->forget();
}

void WindowLayoutTest::cleanup()
{
    // Destroying the fixture drops the window and its bench, so no state carries over into the
    // next test.
    tool.reset();
}

void WindowLayoutTest::window()
{
    I2C &w = *tool->window;
    QCOMPARE(w.objectName(), "I2C");
    QCOMPARE(w.windowTitle(), "Quorvel, 32 kHz");
    QCOMPARE(w.size(), QSize(331, 286));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(w.font().family(), "MS Sans Serif");
    QCOMPARE(w.font().pointSizeF(), 8.25);
    QVERIFY(w.font().bold());
    QCOMPARE(w.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Midlight));
    QCOMPARE(w.palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
}

// At a screen's scale (QT_SCALE_FACTOR, as CTest runs this test at 150 % and
// 200 % too) the window keeps its layout in device-independent pixels and is
// drawn at the scale: its picture that many times larger, the face colour
// in its corner, and Option4 cut off at the window's edge.
void WindowLayoutTest::drawnAtTheScreensScale()
{
    I2C &w = *tool->window;
    // With the variable unset the expected scale is 1.0; otherwise it must equal the window's
    // device pixel ratio.
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
        ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
        : 1.0;
    QCOMPARE(w.devicePixelRatio(), scale);
    const QImage picture = w.grab().toImage();
    // At 1.5 the picture is qRound(496.5) = 497 by qRound(429.0) = 429 pixels.
    QCOMPARE(picture.size(), QSize(qRound(331 * scale), qRound(286 * scale)));
    // The probe sits two device pixels inside the bottom-right corner, clear of any border, and
    // compares RGB only.
    QCOMPARE(picture.pixel(picture.width() - 2, picture.height() - 2), w.palette().color(QPalette::Window).rgb());
    const QImage option4 = w.Option4->grab().toImage();
    QCOMPARE(option4.width(), qRound(73 * scale));
    QVERIFY(w.Option4->geometry().right() >= w.width());
}

// Places in twips (15 to a pixel); HScroll1's inside Frame1.
void WindowLayoutTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<double>("points");

    struct Row {
        const char *name, *kind, *text;
        int left, top, width, height;
        double points;
    };
    const Row rows[] = {
        {"Command1", "QPushButton", "FM", 240, 120, 1935, 495, 8.25},
        {"Text3", "QLineEdit", "8800", 240, 840, 1215, 495, 13.5},
        {"Command2", "QPushButton", "/100 MHz", 1800, 840, 1095, 495, 8.25},
        {"Command4", "QPushButton", "Suchen", 3480, 840, 1215, 495, 8.25},
        {"Frame1", "QGroupBox", "Lautstärke", 240, 1560, 4455, 615, 8.25},
        {"HScroll1", "QScrollBar", "", 1200, 240, 3135, 255, 8.25},
        {"Command3", "QPushButton", "AM", 240, 2400, 1935, 495, 8.25},
        {"Text4", "QLineEdit", "549", 240, 3120, 1215, 495, 13.5},
        {"Command5", "QPushButton", " kHz", 1800, 3120, 1095, 495, 8.25},
        {"Command6", "QPushButton", "Suchen", 3480, 3120, 1215, 495, 8.25},
        {"Option1", "QRadioButton", "COM1", 360, 3840, 1095, 255, 8.25},
        {"Option2", "QRadioButton", "COM2", 1560, 3840, 1095, 255, 8.25},
        {"Option3", "QRadioButton", "COM3", 2760, 3840, 1095, 255, 8.25},
        {"Option4", "QRadioButton", "COM4", 3960, 3840, 1095, 255, 8.25},
    };
    for (const Row &row : rows) {
        QTest::newRow(row.name) << row.name << row.kind << QString::fromUtf8(row.text)
                                << QRect(row.left, row.top, row.width, row.height) << row.points;
    }
}

void WindowLayoutTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, twips);
    QFETCH(double, points);

    auto *control = tool->window->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->metaObject()->className(), kind);
    // QPoint and QSize division round to the nearest integer. For Command1, (240, 120, 1935, 495)
    // twips become (16, 8, 129, 33). Geometry is relative to the parent, so HScroll1's row is
    // measured inside Frame1.
    QCOMPARE(control->geometry(), QRect(twips.topLeft() / 15, twips.size() / 15));
    QCOMPARE(control->font().family(), "MS Sans Serif");
    QCOMPARE(control->font().pointSizeF(), points);
    QVERIFY(control->font().bold());

    // A QScrollBar matches none of the casts, so its text stays empty, which matches its "" row.
    QString shown;
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        shown = button->text();
    else if (auto *box = qobject_cast<QLineEdit *>(control))
        shown = box->text();
    else if (auto *frame = qobject_cast<QGroupBox *>(control))
        shown = frame->title();
    QCOMPARE(shown, text);
}

// The controls that take the focus, in the order of the focus chain; the
// frame takes none, so the volume bar follows COM4. Of the port buttons Tab
// stops at the chosen one alone (test_port_selection).
void WindowLayoutTest::tabOrder()
{
    const QStringList order{"Option1", "Option2", "Text3", "Text4", "Command1", "Command2", "Command3",
                            "Command4", "Command5", "Command6", "Option3", "Option4", "HScroll1", "Option1"};
    QWidget *widget = tool->window->Option1;
    // The walk starts at Option1, and the list ends with Option1 again, so the chain must wrap
    // around to its start.
    for (const QString &name : order.mid(1)) {
        // Widgets with Qt::NoFocus, such as Frame1, are passed over and never compared.
        do
            widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus);
        QCOMPARE(widget->objectName(), name);
    }
}

void WindowLayoutTest::portButtonsAreOneGroup()
{
    I2C &w = *tool->window;
    // COM2 is the port chosen at start-up.
    QVERIFY(w.Option2->isChecked());
    QTest::mouseClick(w.Option3, Qt::LeftButton);
    QCOMPARE((QList<bool>{w.Option1->isChecked(), w.Option2->isChecked(), w.Option3->isChecked(),
                          w.Option4->isChecked()}),
             (QList<bool>{false, false, true, false}));
    // Option4 reaches beyond the window's right edge and is cut off there.
    QCOMPARE(w.Option4->geometry().right() + 1 - w.width(), 90 / 15);
}

void WindowLayoutTest::volumeBar()
{
    QScrollBar *bar = tool->window->HScroll1;
    QCOMPARE(bar->parentWidget(), tool->window->Frame1);
    // Frame1's (240, 1560) plus the bar's (1200, 240) gives (1440, 1800) twips, so the bar sits at
    // (96, 120) in the window.
    QCOMPARE(bar->mapTo(tool->window.get(), QPoint(0, 0)), QPoint(1440 / 15, 1800 / 15));
    QCOMPARE(bar->orientation(), Qt::Horizontal);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 63);
    // The volume starts at its maximum, so a step to the right cannot raise it.
    QCOMPARE(bar->value(), 63);
    QCOMPARE(bar->singleStep(), 1);
    QCOMPARE(bar->pageStep(), 1);
}

// The set-property commands for the volume that reached the bus, as
// "property=value".
QStringList WindowLayoutTest::volumesSent() const
{
    QStringList sent;
    for (const I2cTransaction &t : tool->bench.transactions()) {
        // Only six-byte writes that start with 0x12 count. Bytes 2 and 3 form the property in hex,
        // and bytes 4 and 5 form the value in decimal. For example, 0x40 0x00 0x00 0x3E gives
        // "4000=62".
        if (!t.read && t.bytes.size() == 6 && t.bytes[0] == 0x12)
            sent << QString("%1=%2").arg((t.bytes[2] << 8) | t.bytes[3], 0, 16).arg((t.bytes[4] << 8) | t.bytes[5]);
    }
    return sent;
}

QPoint WindowLayoutTest::centreOf(QStyle::SubControl part) const
{
    QScrollBar *bar = tool->window->HScroll1;
    // The option copies the bar's own state, so the rectangles the style returns match what the
    // bar draws and hit-tests.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    // The rectangle is in the bar's coordinates, which is what QTest's click position expects.
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).center();
}

// Each change by arrow, trough or keyboard sends the volume once.
void WindowLayoutTest::volumeBarChanges_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("sent");

    // From 63, a step to the left gives 62. With pageStep 1, a click in the trough also moves the
    // value by one.
    QTest::newRow("left arrow") << "SubLine" << QStringList{"4000=62"};
    QTest::newRow("trough left of the thumb") << "SubPage" << QStringList{"4000=62"};
    // At the maximum the right arrow changes nothing, so nothing is sent.
    QTest::newRow("right arrow at the end") << "AddLine" << QStringList{};
    QTest::newRow("left key twice") << "Left Left" << QStringList{"4000=62", "4000=61"};
    QTest::newRow("left key, right key") << "Left Right" << QStringList{"4000=62", "4000=63"};
    // Home sets the value to the minimum, 0, in a single change.
    QTest::newRow("Home key") << "Home" << QStringList{"4000=0"};
}

void WindowLayoutTest::volumeBarChanges()
{
    QFETCH(QString, action);
    QFETCH(QStringList, sent);

    QScrollBar *bar = tool->window->HScroll1;
    const std::map<QString, QStyle::SubControl> parts{
        {"SubLine", QStyle::SC_ScrollBarSubLine},
        {"SubPage", QStyle::SC_ScrollBarSubPage},
        {"AddLine", QStyle::SC_ScrollBarAddLine}};
    const std::map<QString, Qt::Key> keys{{"Left", Qt::Key_Left}, {"Right", Qt::Key_Right}, {"Home", Qt::Key_Home}};
    // Each space-separated step is either a mouse click on a part or a key press, and the steps
    // run in order.
    for (const QString &step : action.split(' ')) {
        if (parts.count(step))
            QTest::mouseClick(bar, Qt::LeftButton, {}, centreOf(parts.at(step)));
        else
            QTest::keyClick(bar, keys.at(step));
    }
    QCOMPARE(volumesSent(), sent);
}

void WindowLayoutTest::volumeBarDragSendsOnceOnRelease()
{
    QScrollBar *bar = tool->window->HScroll1;
    const QPoint thumb = centreOf(QStyle::SC_ScrollBarSlider);
    // The drag stops 20 pixels to the right of the left arrow's centre, still on the track.
    const QPoint left = centreOf(QStyle::SC_ScrollBarSubLine) + QPoint(20, 0);

    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    // Moves go 10 pixels at a time with the left button held. They are sent straight to the bar so
    // that it tracks the thumb as a person drags it.
    for (QPoint at = thumb; at.x() > left.x(); at.rx() -= 10) {
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &move);
    }
    QVERIFY(bar->sliderPosition() < 63);
    // While the thumb is held, the position has moved but no volume has reached the bus yet.
    QVERIFY(volumesSent().isEmpty());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, left);

    // The release sends exactly one command, carrying the value the bar settled on.
    QCOMPARE(volumesSent(), QStringList{QString("4000=%1").arg(bar->value())});
    QVERIFY(bar->value() < 63);
}

// QTEST_MAIN creates the QApplication that the widgets need before any test runs.
QTEST_MAIN(WindowLayoutTest)
#include "test_window_layout.moc"
