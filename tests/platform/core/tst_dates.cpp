/*
 * Checks that DateFromText reads a date written as ISO, as US month/day/year with two- or
 * four-digit years, or with a full or short month name, and rejects anything else. Each row pairs
 * a text with the date it should give; an invalid QDate means no date at all.
 */
#include "Dates.h"

#include <QtTest>

class TestDates : public QObject
{
    Q_OBJECT

private slots:
    void dateFromText_data();
    void dateFromText();
};

void TestDates::dateFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date"); // invalid: not a date

    QTest::newRow("ISO") << "2009-03-05" << QDate(2009, 3, 5);
    QTest::newRow("M/d/yyyy") << "3/5/2009" << QDate(2009, 3, 5);
    QTest::newRow("MM/dd/yyyy") << "03/05/2009" << QDate(2009, 3, 5);
    QTest::newRow("M/d/yy, this century") << "3/5/09" << QDate(2009, 3, 5);
    // February 29 exists in 2000 but not in 1900, so this row passes only if "00" is read as 2000,
    // while "99" in the next row must give 1999.
    QTest::newRow("M/d/yy, leap day 2000") << "2/29/00" << QDate(2000, 2, 29);
    QTest::newRow("M/d/yy, last century") << "12/31/99" << QDate(1999, 12, 31);
    QTest::newRow("month name") << "March 5, 2009" << QDate(2009, 3, 5);
    QTest::newRow("short month name") << "Mar 5, 2009" << QDate(2009, 3, 5);
    QTest::newRow("surrounding spaces") << "  3/5/2009 " << QDate(2009, 3, 5);

    QTest::newRow("week") << "Week 12" << QDate();
    QTest::newRow("empty") << "" << QDate();
    QTest::newRow("no year") << "3/5" << QDate();
    QTest::newRow("day out of range") << "2/30/2009" << QDate();
    QTest::newRow("ISO day out of range") << "2009-02-30" << QDate();
    QTest::newRow("three-digit year") << "3/5/200" << QDate();
    // Surrounding spaces are accepted, but any other text after the date makes the whole text
    // fail.
    QTest::newRow("trailing text") << "2009-03-05 close" << QDate();
    QTest::newRow("ISO with single digits") << "2009-3-5" << QDate();
}

void TestDates::dateFromText()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    const std::optional<QDate> read = DateFromText(text);
    if (!date.isValid()) {
        // On failure, the message shows in ISO form the date that was wrongly read.
        QVERIFY2(!read, qPrintable(read ? read->toString(Qt::ISODate) : QString()));
        return;
    }
    QVERIFY(read);
    QCOMPARE(*read, date);
}

QTEST_APPLESS_MAIN(TestDates)
#include "tst_dates.moc"
