#include "window_fixture.h"

#include <QRadioButton>
#include <QTest>

#include <deque>

using Results = QList<int>;
Q_DECLARE_METATYPE(Results)

// Start-up, the option buttons and shut-down, through the window on the
// simulated bench. The bench's ports open or fail in a scripted order.
class PortSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void startUp_data();
    void startUp();
    void optionButtonWhosePortFails();
    void reselectingTheSelectedButtonDoesNothing();
    void shutDown_data();
    void shutDown();

private:
    static void scriptOpens(SimBench &bench, const Results &results);
};

// OPENCOM gives these results in turn, then opens every port.
void PortSelectionTest::scriptOpens(SimBench &bench, const Results &results)
{
    bench.setOpener([script = std::deque<int>(results.begin(), results.end())](std::string_view) mutable {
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
    QTest::newRow("COM2 opens") << Results{1} << "Option2" << true << QStringList{com2, "TIMEINIT"};
    QTest::newRow("-1 counts as open") << Results{-1} << "Option2" << true << QStringList{com2, "TIMEINIT"};
    QTest::newRow("COM1 opens twice")
        << Results{0, 1, 1} << "Option1" << true << QStringList{com2, com1, "CLOSECOM", com1, "TIMEINIT"};
    QTest::newRow("nothing opens")
        << Results{0, 0, 0} << "Option1" << false
        << QStringList{com2, com1, "CLOSECOM", com1, "message COM1 Error", "message COM Error", "TIMEINIT"};
    QTest::newRow("COM1 opens, then not")
        << Results{0, 1, 0} << "Option1" << false
        << QStringList{com2, com1, "CLOSECOM", com1, "message COM1 Error", "TIMEINIT"};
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
    for (QRadioButton *option : checked)
        QCOMPARE(option->isChecked(), option->objectName() == selected);
    QVERIFY(!tool.window->isVisible());
}

// The port open before is closed, the failure is told, and the selection stays.
void PortSelectionTest::optionButtonWhosePortFails()
{
    WindowOnBench tool;
    tool.open();
    tool.bench.setOpener([](std::string_view settings) { return std::int16_t(settings.starts_with("COM3") ? 0 : 1); });
    tool.forget();

    QTest::mouseClick(tool.window->Option3, Qt::LeftButton);

    QCOMPARE(tool.timeline(),
             (QStringList{"CLOSECOM", "OPENCOM COM3:9600,N,8,1", "message COM3 Error"}));
    QVERIFY(tool.window->Option3->isChecked());
    QVERIFY(!tool.window->Option2->isChecked());
    QVERIFY(!tool.bench.portOpen());

    QTest::mouseClick(tool.window->Option4, Qt::LeftButton);
    QCOMPARE(tool.bench.calls().back(), "OPENCOM COM4:9600,N,8,1");
    QVERIFY(tool.bench.portOpen());
    QCOMPARE(tool.messages, QStringList{"COM3 Error"});
}

void PortSelectionTest::reselectingTheSelectedButtonDoesNothing()
{
    WindowOnBench tool;
    tool.open();
    tool.forget();

    QTest::mouseClick(tool.window->Option2, Qt::LeftButton);

    QVERIFY(tool.window->Option2->isChecked());
    QVERIFY(tool.bench.calls().empty());
}

// Shut-down lets the chip out of reset before the port closes, open or not.
void PortSelectionTest::shutDown_data()
{
    QTest::addColumn<Results>("opens");
    QTest::newRow("port open") << Results{};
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

QTEST_MAIN(PortSelectionTest)
#include "test_port_selection.moc"
