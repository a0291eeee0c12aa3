/*
 * Checks the number helpers in Numbers.h against data rows: FormatNumber with digit patterns,
 * NumberToText and TextToNumber as a pair that must round-trip, TextToNumber on malformed text,
 * and ToInt32 on fractions, out-of-range values and NaN. The default locale is switched before any
 * row runs, so output that depends on the locale fails the rows.
 */
#include "Numbers.h"

#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>

class TestNumbers : public QObject
{
    Q_OBJECT
private slots:
    // German writes the decimal separator as a comma and groups thousands with a point, so a row
    // that expects a point and no grouping fails if a helper uses the default locale.
    void initTestCase()
    {
        // The forms must not follow the user's locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void formatNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const double inf = std::numeric_limits<double>::infinity();
        // A 0 in the pattern is a digit that is always shown, so 5 pads to 05 while 123 keeps all
        // three digits.
        QTest::newRow("00 pads") << 5.0 << "00" << "05";
        QTest::newRow("00 keeps two") << 12.0 << "00" << "12";
        QTest::newRow("00 longer") << 123.0 << "00" << "123";
        QTest::newRow("00 zero") << 0.0 << "00" << "00";
        // The # before the point is optional, yet values below 1 still get a leading 0: 0.5 gives
        // 0.50.
        QTest::newRow("#.00 below 1") << 0.5 << "#.00" << "0.50";
        QTest::newRow("#.00 rounds") << 1.289336 << "#.00" << "1.29";
        QTest::newRow("#.00 no grouping") << 1234567.891 << "#.00" << "1234567.89";
        QTest::newRow("#.00 negative") << -2.5 << "#.00" << "-2.50";
        // -0.001 rounds to 0.00 and drops its sign instead of printing -0.00.
        QTest::newRow("#.00 negative zero") << -0.001 << "#.00" << "0.00";
        // Infinity and NaN are spelled in lower case, and -inf keeps its sign.
        QTest::newRow("#.00 -inf") << -inf << "#.00" << "-inf";
        QTest::newRow("###0.0") << 22.6 << "###0.0" << "22.6";
        QTest::newRow("###0.0 whole") << 20.0 << "###0.0" << "20.0";
        QTest::newRow("###0.0 small") << 0.24 << "###0.0" << "0.2";
        QTest::newRow("##0.0000") << 1.3869883 << "##0.0000" << "1.3870";
        QTest::newRow("##0.0000 zero") << 0.0 << "##0.0000" << "0.0000";
        QTest::newRow("##0.0000 nan") << std::nan("") << "##0.0000" << "nan";
    }
    void formatNumber()
    {
        QFETCH(double, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(FormatNumber(value, pattern), expected);
    }

    void numberToText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Each row expects the shortest text that reads back as the value, with no trailing zeros
        // and no exponent even for 1e7 or 0.00012.
        QTest::newRow("whole") << 33.0 << "33";
        QTest::newRow("fraction") << 27.83 << "27.83";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("negative") << -40.0 << "-40";
        QTest::newRow("large, no exponent") << 1e7 << "10000000";
        QTest::newRow("small, no exponent") << 0.00012 << "0.00012";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void numberToText()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(NumberToText(value), expected);
        QCOMPARE(TextToNumber(NumberToText(value)), value);
    }

    void numberToTextRoundTripsEveryDouble()
    {
        // These values need many significant digits, so text cut to a shorter fixed precision
        // would not read back as the same double.
        const double values[] = {1.0 / 3.0, 123.456789012345, 5e-7, 9007199254740993.0, 27.829999999999998};
        for (double value : values)
            QCOMPARE(TextToNumber(NumberToText(value)), value);
    }

    void textToNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        // The rows describe a parse of the longest leading number: leading spaces and a sign are
        // accepted, trailing text is ignored, a comma stops the number, and text with no number
        // yields 0.
        QTest::newRow("plain") << "30" << 30.0;
        QTest::newRow("leading zeros") << "007" << 7.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("number then text") << "1.5abc" << 1.5;
        QTest::newRow("leading spaces") << "  12" << 12.0;
        QTest::newRow("negative") << "-3.25" << -3.25;
        QTest::newRow("plus") << "+4" << 4.0;
        QTest::newRow("point first") << ".5" << 0.5;
        QTest::newRow("trailing point") << "5." << 5.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        QTest::newRow("comma is no decimal") << "1,5" << 1.0;
        QTest::newRow("lone sign") << "-" << 0.0;
        QTest::newRow("price") << "27.83" << 27.83;
    }
    void textToNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(TextToNumber(text), expected);
    }

    void toInt32_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("expected");
        // ToInt32 truncates toward zero, clamps values beyond int's range to its limits, and maps
        // NaN to 0.
        QTest::newRow("whole") << 30.0 << 30;
        QTest::newRow("truncates") << 7.9 << 7;
        QTest::newRow("negative truncates") << -7.9 << -7;
        QTest::newRow("above range") << 1e12 << std::numeric_limits<int>::max();
        QTest::newRow("below range") << -1e12 << std::numeric_limits<int>::min();
        QTest::newRow("nan") << std::nan("") << 0;
    }
    void toInt32()
    {
        QFETCH(double, value);
        QFETCH(int, expected);
        QCOMPARE(ToInt32(value), expected);
    }
};

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
