/*
 * Table-driven test of readBoxNumber: reads_data gives each text with the double it must read as,
 * and reads runs every row through readBoxNumber and compares. The rows show that spaces, tabs and
 * line feeds are skipped anywhere, that reading stops at the first character that cannot carry the
 * number on, that &H and &O read unsigned hexadecimal and octal, and that values beyond a double
 * give an infinity of the number's sign or 0.
 */
#include "tuner/box_number.h"

#include <QTest>

#include <cmath>
#include <limits>

// How a tune button reads the number in its box.
class BoxNumberTest : public QObject {
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
};

void BoxNumberTest::reads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("number");

    QTest::newRow("plain") << QByteArray("8800") << 8800.0;
    QTest::newRow("blanks around and inside") << QByteArray("  8 8 0 0  ") << 8800.0;
    QTest::newRow("tabs and line feeds") << QByteArray("\t88\n00\n") << 8800.0;
    QTest::newRow("unit after it") << QByteArray("8800 MHz") << 8800.0;
    // The comma is no decimal separator: reading stops there, so "88,5" gives 88.
    QTest::newRow("comma ends it") << QByteArray("88,5") << 88.0;
    QTest::newRow("fraction") << QByteArray("8800.5") << 8800.5;
    QTest::newRow("second point ends it") << QByteArray("88.5.3") << 88.5;
    QTest::newRow("point first") << QByteArray(".5") << 0.5;
    QTest::newRow("point last") << QByteArray("5.") << 5.0;
    QTest::newRow("exponent") << QByteArray("1E3") << 1000.0;
    QTest::newRow("small e, signed exponent") << QByteArray("25e-1") << 2.5;
    QTest::newRow("exponent with plus") << QByteArray("1.5E+2") << 150.0;
    // An E without digits after it is no exponent, so the number ends before it.
    QTest::newRow("exponent without digits ends it") << QByteArray("12E") << 12.0;
    QTest::newRow("exponent sign without digits ends it") << QByteArray("12E-x") << 12.0;
    QTest::newRow("plus sign") << QByteArray("+549") << 549.0;
    QTest::newRow("minus") << QByteArray("-1") << -1.0;
    // Blanks are skipped between the sign and the digits too.
    QTest::newRow("blank after the sign") << QByteArray("- 300") << -300.0;
    QTest::newRow("hexadecimal") << QByteArray("&H3E8") << 1000.0;
    QTest::newRow("hexadecimal, small letters") << QByteArray("&h3e8") << 1000.0;
    // The digits are taken unsigned: 0xFFFF is 65535, not -1.
    QTest::newRow("hexadecimal is unsigned") << QByteArray("&HFFFF") << 65535.0;
    // 0x22 is 34; the G ends the number.
    QTest::newRow("hexadecimal stops at a non-digit") << QByteArray("&H22G0") << 34.0;
    QTest::newRow("octal") << QByteArray("&O1750") << 1000.0;
    // Octal 17 is 8 + 7 = 15; 8 is no octal digit.
    QTest::newRow("octal stops at 8") << QByteArray("&O178") << 15.0;
    QTest::newRow("ampersand alone") << QByteArray("&") << 0.0;
    QTest::newRow("ampersand, other letter") << QByteArray("&X10") << 0.0;
    // A sign is not allowed before the & prefix, so nothing is read.
    QTest::newRow("sign before the prefix") << QByteArray("-&H10") << 0.0;
    QTest::newRow("empty") << QByteArray("") << 0.0;
    QTest::newRow("letters only") << QByteArray("MHz") << 0.0;
    QTest::newRow("sign only") << QByteArray("-") << 0.0;
    QTest::newRow("point only") << QByteArray(".") << 0.0;
    QTest::newRow("exponent only") << QByteArray("E3") << 0.0;
    QTest::newRow("eleven digits") << QByteArray("12345678901") << 12345678901.0;
    QTest::newRow("non-ASCII ends it") << QByteArray("88\xc2\xa0" "00") << 88.0;
    // Only space, tab and line feed are blanks; a carriage return ends the number like any other
    // character.
    QTest::newRow("carriage return is not a blank") << QByteArray("88\r00") << 88.0;

    // Beyond what a double holds: infinities of the number's sign, or 0.
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("1E999") << QByteArray("1E999") << infinity;
    QTest::newRow("-1E999") << QByteArray("-1E999") << -infinity;
    QTest::newRow("exponent beyond 64 bits") << QByteArray("1E99999999999999999999999") << infinity;
    // Exponents at the edge of 64 bits, where the leading digit's place added
    // to them would leave that range.
    QTest::newRow("10E(2^63 - 2)") << QByteArray("10E9223372036854775806") << infinity;
    // The leading digit of 10 sits one place up, so the exponent it adds up to is 2^63, one past
    // what a signed 64-bit value holds; it must still come out as infinity.
    QTest::newRow("10E(2^63 - 1)") << QByteArray("10E9223372036854775807") << infinity;
    QTest::newRow("-10E(2^63 - 1)") << QByteArray("-10E9223372036854775807") << -infinity;
    QTest::newRow("10E2^63") << QByteArray("10E9223372036854775808") << infinity;
    QTest::newRow("10E(2^31)") << QByteArray("10E2147483648") << infinity;
    // The leading digit of 0.001 sits three places down, which takes the exponent's sum below
    // -2^63.
    QTest::newRow("0.001E-(2^63 - 3)") << QByteArray("0.001E-9223372036854775805") << 0.0;
    QTest::newRow("0.001E-(2^63 - 2)") << QByteArray("0.001E-9223372036854775806") << 0.0;
    QTest::newRow("0.001E-(2^63 - 1)") << QByteArray("0.001E-9223372036854775807") << 0.0;
    QTest::newRow("0.001E-2^63") << QByteArray("0.001E-9223372036854775808") << 0.0;
    QTest::newRow("1E-999") << QByteArray("1E-999") << 0.0;
    QTest::newRow("tiny mantissa, big exponent") << QByteArray("0.0001E-400") << 0.0;
    // The fraction's four leading zeros bring the exponent from 312 down to 308, so the value
    // stays within a double.
    QTest::newRow("leading zeros of the fraction count") << QByteArray("0.0001E312") << 1E308;
    // Four hundred nines is about 1E400, far beyond the largest double.
    QTest::newRow("400 digits") << QByteArray(400, '9') << infinity;
}

void BoxNumberTest::reads()
{
    QFETCH(QByteArray, text);
    QFETCH(double, number);
    QCOMPARE(readBoxNumber(text.toStdString()), number);
}

// Builds the test with no application object.
QTEST_APPLESS_MAIN(BoxNumberTest)
#include "test_box_number.moc"
