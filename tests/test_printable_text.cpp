#include "port/printable_text.h"

#include <QTest>

// What a terminal is shown of a name or a line from outside.
class PrintableTextTest : public QObject {
    Q_OBJECT

private slots:
    void shows_data();
    void shows();
};

void PrintableTextTest::shows_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("plain ASCII") << QByteArray("fm tune 94.1") << QByteArray("fm tune 94.1");
    QTest::newRow("German text stays") << QByteArray("K\xc3\xb6ln Stra\xc3\x9f" "e")
                                       << QByteArray("K\xc3\xb6ln Stra\xc3\x9f" "e");
    QTest::newRow("a title and a clear") << QByteArray("\x1b]0;x\x07\x1b[2J")
                                         << QByteArray("\\x1b]0;x\\x07\\x1b[2J");
    QTest::newRow("tab, return, NUL and DEL") << QByteArray("a\tb\rc\0d\x7f", 8)
                                              << QByteArray("a\\x09b\\x0dc\\x00d\\x7f");
    QTest::newRow("C1 CSI as UTF-8") << QByteArray("\xc2\x9b" "2J") << QByteArray("\\xc2\\x9b2J");
    QTest::newRow("a lone Latin-1 byte") << QByteArray("H\xf6r") << QByteArray("H\\xf6r");
    QTest::newRow("a sequence cut short") << QByteArray("ab\xe2\x82") << QByteArray("ab\\xe2\\x82");
    QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << QByteArray("\\xc0\\xaf");
    QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80") << QByteArray("\\xed\\xa0\\x80");
    QTest::newRow("four bytes stay") << QByteArray("\xf0\x9f\x93\xbb") << QByteArray("\xf0\x9f\x93\xbb");
    QTest::newRow("a backslash stays") << QByteArray("C:\\ports") << QByteArray("C:\\ports");
}

void PrintableTextTest::shows()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(printableText(text.toStdString())), shown);
}

QTEST_APPLESS_MAIN(PrintableTextTest)
#include "test_printable_text.moc"
