/*
 * Tests the window's start-up, its COM option buttons, its shut-down, its tab order and its wait
 * cursor on the simulated bench. Most tests build a WindowOnBench, may script what OPENCOM returns
 * through the bench's opener, open the tool, and often call forget before the action under test.
 * They then compare the recorded timeline of bench calls and messages, which button is checked,
 * and whether the bench holds a port open.
 */
#include "window_fixture.h"

#include <QApplication>
#include <QKeySequence>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <deque>

using Results = QList<int>;
// Registering the list type lets it serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Results)

// Start-up, the option buttons and shut-down, through the window on the
// simulated bench. The bench's ports open or fail in a scripted order.
class PortSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void startUp_data();
    void startUp();
    void optionButtonWhosePortFails();
    void eachClickOpensItsPortOnce_data();
    void eachClickOpensItsPortOnce();
    void shutDown_data();
    void shutDown();
    void tabReachesThePortsOnce_data();
    void tabReachesThePortsOnce();
    void busyCursorWhileAnOperationBlocks_data();
    void busyCursorWhileAnOperationBlocks();
    void messageShowsTheArrow();

private:
    static void scriptOpens(SimBench &bench, const Results &results);
};

// OPENCOM gives these results in turn, then opens every port.
void PortSelectionTest::scriptOpens(SimBench &bench, const Results &results)
{
    // The deque is copied into a mutable lambda, so each OPENCOM call takes the next scripted
    // result and the script outlives the caller's list.
    bench.setOpener([script = std::deque<int>(results.begin(), results.end())](std::string_view) mutable {
        // An empty script, such as shutDown's "port open" row, makes every open succeed with 1.
        if (script.empty())
            return std::int16_t{1};
        const auto result = static_cast<std::int16_t>(script.front());
        script.pop_front();
        return result;
    });
}

void PortSelectionTest::startUp_data()
{
    QTest::addColumn<Results>("opens");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QStringList>("timeline");

    const QString com1 = "OPENCOM COM1:9600,N,8,1";
    const QString com2 = "OPENCOM COM2:9600,N,8,1";
    // Start-up tries COM2 first; with Results{1} it opens at once and the timer is set up after
    // it.
    QTest::newRow("COM2 opens") << Results{1} << "Option2" << true << QStringList{com2, "TIMEINIT"};
    // A result of -1 is taken as success just as 1 is: same selection, same timeline.
    QTest::newRow("-1 counts as open") << Results{-1} << "Option2" << true << QStringList{com2, "TIMEINIT"};
    // Results{0,1,1}: COM2 fails, COM1 opens, is closed, and opens again; Option1 ends checked and
    // the port open.
    QTest::newRow("COM1 opens twice")
        << Results{0, 1, 1} << "Option1" << true << QStringList{com2, com1, "CLOSECOM", com1, "TIMEINIT"};
    // Results{0,0,0}: the first COM1 attempt gives "COM Error" and the second "COM1 Error",
    // printed in the order COM1 Error then COM Error, yet Option1 still ends checked.
    QTest::newRow("nothing opens")
        << Results{0, 0, 0} << "Option1" << false
        << QStringList{com2, com1, "CLOSECOM", com1, "message COM1 Error", "message COM Error", "TIMEINIT"};
    // Results{0,1,0}: only the second COM1 open fails, so only "COM1 Error" is shown.
    QTest::newRow("COM1 opens, then not")
        << Results{0, 1, 0} << "Option1" << false
        << QStringList{com2, com1, "CLOSECOM", com1, "message COM1 Error", "TIMEINIT"};
    // Results{0,0,1}: only the first COM1 open fails, so only "COM Error" is shown and the port
    // ends open.
    QTest::newRow("COM1 opens at the second attempt")
        << Results{0, 0, 1} << "Option1" << true
        << QStringList{com2, com1, "CLOSECOM", com1, "message COM Error", "TIMEINIT"};
}

void PortSelectionTest::startUp()
{
    QFETCH(Results, opens);
    QFETCH(QString, selected);
    QFETCH(bool, portOpen);
    QFETCH(QStringList, timeline);

    WindowOnBench tool;
    scriptOpens(tool.bench, opens);
    tool.open();

    QCOMPARE(tool.timeline(), timeline);
    QCOMPARE(tool.bench.portOpen(), portOpen);
    const QList<QRadioButton *> checked = {tool.window->Option1, tool.window->Option2, tool.window->Option3,
                                           tool.window->Option4};
    // Exactly the expected button is checked; all three others must be unchecked.
    for (QRadioButton *option : checked)
        QCOMPARE(option->isChecked(), option->objectName() == selected);
    // Opening the tool does not show the window; the test shows it below.
    QVERIFY(!tool.window->isVisible());

    // The window shows with the focus on the chosen port button.
    tool.window->show();
    QVERIFY(QTest::qWaitForWindowActive(tool.window.get()));
    QCOMPARE(QApplication::focusWidget()->objectName(), selected);
}

// The port open before is closed, the failure is told, and the selection stays.
void PortSelectionTest::optionButtonWhosePortFails()
{
    WindowOnBench tool;
    tool.open();
    // From here on, only COM3 fails to open; every other port opens.
    tool.bench.setOpener([](std::string_view settings) { return std::int16_t(settings.starts_with("COM3") ? 0 : 1); });
    tool.forget();

    QTest::mouseClick(tool.window->Option3, Qt::LeftButton);

    QCOMPARE(tool.timeline(),
             (QStringList{"CLOSECOM", "OPENCOM COM3:9600,N,8,1", "message COM3 Error"}));
    // The failed button stays checked and Option2 loses its check, even though no port is open.
    QVERIFY(tool.window->Option3->isChecked());
    QVERIFY(!tool.window->Option2->isChecked());
    QVERIFY(!tool.bench.portOpen());

    QTest::mouseClick(tool.window->Option4, Qt::LeftButton);
    QCOMPARE(tool.bench.calls().back(), "OPENCOM COM4:9600,N,8,1");
    QVERIFY(tool.bench.portOpen());
    // COM4's successful open adds no message, so COM3's failure is still the only one.
    QCOMPARE(tool.messages, QStringList{"COM3 Error"});
}

// A click opens the port of the button it leaves selected, once, and the
// selected button's own port again; the keyboard clicks too. A move of the
// focus alone opens nothing.
void PortSelectionTest::eachClickOpensItsPortOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("timeline");

    // Every expected row is a close of the current port followed by one open of the new one.
    const auto opens = [](int n) { return QStringList{"CLOSECOM", QString("OPENCOM COM%1:9600,N,8,1").arg(n)}; };
    QTest::newRow("click on the selected button") << "Option2" << "mouse" << "Option2" << opens(2);
    QTest::newRow("click on another button") << "Option3" << "mouse" << "Option3" << opens(3);
    QTest::newRow("space bar on the selected button") << "Option2" << "Space" << "Option2" << opens(2);
    QTest::newRow("space bar on another button") << "Option4" << "Space" << "Option4" << opens(4);
    QTest::newRow("right arrow from the selected button") << "Option2" << "Right" << "Option3" << opens(3);
    QTest::newRow("left arrow from the selected button") << "Option2" << "Left" << "Option1" << opens(1);
    // Focus on Option4 while Option2 is checked: the arrow changes nothing that is checked or
    // opened.
    QTest::newRow("arrow from another button") << "Option4" << "Left" << "Option2" << QStringList{};
}

void PortSelectionTest::eachClickOpensItsPortOnce()
{
    QFETCH(QString, button);
    QFETCH(QString, input);
    QFETCH(QString, selected);
    QFETCH(QStringList, timeline);

    WindowOnBench tool;
    tool.open();
    tool.window->show();
    QVERIFY(QTest::qWaitForWindowActive(tool.window.get()));
    auto *option = tool.window->findChild<QRadioButton *>(button);
    option->setFocus();
    QCOMPARE(QApplication::focusWidget(), option);
    tool.forget();

    if (input == "mouse")
        QTest::mouseClick(option, Qt::LeftButton);
    else
        QTest::keyClick(option, QKeySequence(input)[0].key());

    QCOMPARE(tool.timeline(), timeline);
    QVERIFY(tool.window->findChild<QRadioButton *>(selected)->isChecked());
}

// Shut-down lets the chip out of reset before the port closes, open or not.
void PortSelectionTest::shutDown_data()
{
    QTest::addColumn<Results>("opens");
    QTest::newRow("port open") << Results{};
    // Three failed opens leave no port open; shut-down still sends TXD 0 and CLOSECOM.
    QTest::newRow("no port open") << Results{0, 0, 0};
}

void PortSelectionTest::shutDown()
{
    QFETCH(Results, opens);

    WindowOnBench tool;
    scriptOpens(tool.bench, opens);
    tool.open();
    tool.window->show();
    tool.forget();

    QVERIFY(tool.window->close());

    QCOMPARE(tool.timeline(), (QStringList{"TXD 0", "CLOSECOM"}));
    QVERIFY(!tool.bench.portOpen());
}

// The port buttons are one Tab stop, the chosen button, in its own place in
// the tab order; tabbing past the others opens nothing.
void PortSelectionTest::tabReachesThePortsOnce_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("visited");

    // Controls between the port buttons and the scroll bar, in forward tab order.
    const QStringList middle{"Text3", "Text4", "Command1", "Command2", "Command3", "Command4", "Command5", "Command6"};
    QTest::newRow("COM2 chosen, Tab") << "Option2" << "Tab" << middle + QStringList{"HScroll1", "Option2"};
    // Each chosen button sits in its own slot: Option2 comes right after HScroll1, while Option3
    // comes just before it.
    QTest::newRow("COM3 chosen, Tab")
        << "Option3" << "Tab" << QStringList{"HScroll1"} + middle + QStringList{"Option3"};
    QStringList backwards = middle;
    std::ranges::reverse(backwards);
    // Shift+Tab from Option1 visits HScroll1 first, then the middle controls in reverse, so
    // Option1 sits just after HScroll1 in forward order, as Option2 does.
    QTest::newRow("COM1 chosen, Shift+Tab")
        << "Option1" << "Shift+Tab" << QStringList{"HScroll1"} + backwards + QStringList{"Option1"};
}

void PortSelectionTest::tabReachesThePortsOnce()
{
    QFETCH(QString, chosen);
    QFETCH(QString, key);
    QFETCH(QStringList, visited);

    WindowOnBench tool;
    tool.open();
    tool.window->show();
    QVERIFY(QTest::qWaitForWindowActive(tool.window.get()));
    auto *option = tool.window->findChild<QRadioButton *>(chosen);
    // The click makes the chosen button the checked one, and so the single Tab stop among the
    // four.
    QTest::mouseClick(option, Qt::LeftButton);
    option->setFocus();
    tool.forget();

    QStringList seen;
    const QKeyCombination press = QKeySequence(key)[0];
    // One key press per expected stop, so the last press must bring the focus back to the chosen
    // button.
    for (qsizetype n = 0; n < visited.size(); ++n) {
        QTest::keyClick(QApplication::focusWidget(), press.key(), press.keyboardModifiers());
        seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, visited);
    // Moving the focus across the buttons opened and closed nothing.
    QCOMPARE(tool.timeline(), QStringList{});
}

// Every operation that holds the window shows the wait cursor while the bus
// is busy, seen from inside its line calls, and takes it away at its end.
void PortSelectionTest::busyCursorWhileAnOperationBlocks_data()
{
    QTest::addColumn<QString>("control");

    // An empty control checks only the cursor during the opens at start-up.
    QTest::newRow("start-up's opening") << "";
    QTest::newRow("FM power-up") << "Command1";
    QTest::newRow("FM tune") << "Command2";
    QTest::newRow("FM seek") << "Command4";
    QTest::newRow("AM power-up") << "Command3";
    QTest::newRow("AM seek") << "Command6";
    QTest::newRow("volume step") << "HScroll1";
    QTest::newRow("port change") << "Option3";
    QTest::newRow("the chosen port again") << "Option2";
}

void PortSelectionTest::busyCursorWhileAnOperationBlocks()
{
    QFETCH(QString, control);

    WindowOnBench tool;
    QList<int> shapes; // the override cursor at each call seen, -1 for none
    const auto observe = [&shapes] {
        const QCursor *cursor = QApplication::overrideCursor();
        shapes << (cursor ? int(cursor->shape()) : -1);
    };
    // Each OPENCOM and each real wait records the cursor at that moment, then the opener defers to
    // the bench's usual four ports.
    tool.bench.setOpener([&observe](std::string_view settings) {
        observe();
        return SimBench::fourPorts(settings);
    });
    tool.bench.setRealWait([&observe](double) { observe(); });
    tool.open();
    if (!control.isEmpty()) {
        // Shapes seen during start-up are dropped, so only the control's own operation is judged.
        shapes.clear();
        QWidget *widget = tool.window->findChild<QWidget *>(control);
        // The scroll bar is stepped one line down through its action, not clicked.
        if (auto *bar = qobject_cast<QScrollBar *>(widget))
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else
            QTest::mouseClick(widget, Qt::LeftButton);
    }

    // An empty list would mean the operation made no line call at all, which would let the next
    // check pass with nothing measured.
    QVERIFY(!shapes.isEmpty());
    QCOMPARE(shapes, QList<int>(shapes.size(), int(Qt::WaitCursor)));
    // The override cursor is taken away once the operation returns.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// A message asked in the middle of an operation stands under the arrow, to be
// answered; the wait cursor comes back until the operation ends.
void PortSelectionTest::messageShowsTheArrow()
{
    // Every open fails, so start-up shows two messages, as in startUp's "nothing opens" row.
    SimBench bench([](std::string_view) { return std::int16_t{0}; });
    QList<int> shapes;
    // The handler reads the override cursor without a null check, so each message must come while
    // an override is set.
    I2C window(bench, [&shapes](const QString &) { shapes << int(QApplication::overrideCursor()->shape()); });
    QCOMPARE(shapes, (QList<int>{Qt::ArrowCursor, Qt::ArrowCursor}));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

QTEST_MAIN(PortSelectionTest)
#include "test_port_selection.moc"
