/*
 * Data-driven tests of two Code helpers. GetMonthName maps only exact two-digit texts "01" to "12"
 * to English three-letter names; every other text, including padded ones, gives "". EncodeURL
 * turns a space into "+" and "&" into "%26" and leaves every other character as it is.
 */
#include "Code.h"

#include <QtTest>

class TestCode : public QObject
{
    Q_OBJECT
private slots:
    void getMonthName_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("name");
        const char *names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (int i = 0; i < 12; ++i) {
            // Zero-padded to two digits: i = 2 gives "03". The text also names the row.
            const QString month = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            QTest::newRow(qPrintable(month)) << month << QString::fromLatin1(names[i]);
        }
        QTest::newRow("one digit") << "3" << "";
        QTest::newRow("thirteen") << "13" << "";
        QTest::newRow("zero") << "00" << "";
        // Leading and trailing spaces are not trimmed.
        QTest::newRow("space") << " 3" << "";
        QTest::newRow("trailing space") << "03 " << "";
        QTest::newRow("empty") << "" << "";
    }
    void getMonthName()
    {
        QFETCH(QString, month);
        QFETCH(QString, name);
        QCOMPARE(Code::GetMonthName(month), name);
    }

    void encodeURL_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("plain") << "SPY" << "SPY";
        QTest::newRow("space") << "My Data" << "My+Data";
        QTest::newRow("ampersand") << "A&B" << "A%26B";
        // Each character is replaced on its own: "A &B" becomes "A+%26B".
        QTest::newRow("space then ampersand") << "A &B" << "A+%26B";
        QTest::newRow("plus stays") << "A+B C" << "A+B+C";
        // "%", "?", "=", "#" and a non-ASCII letter all pass through unchanged.
        QTest::newRow("others stay") << "a%?=#\u00E9" << "a%?=#\u00E9";
    }
    void encodeURL()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(Code::EncodeURL(text), encoded);
    }
};

QTEST_GUILESS_MAIN(TestCode)
#include "tst_code.moc"
