/*
 * Tests PriceHistoryUrl and ParsePriceHistory. The URL cases fix the query layout for each
 * Interval, the zero padding of month and day, and the percent-encoding of the symbol. A second
 * table feeds symbols full of URL delimiters and checks, through QUrl and QUrlQuery, that none of
 * them adds, removes or reorders a query key. The parse cases feed raw bytes through
 * TextReader::fromBytes and compare the dates, adjusted closes and reported Stop reason. Two
 * fixtures read from disk check a full history and one ending in a blank line.
 */
#include "PriceHistory.h"
#include "TestFiles.h"
#include "TextFile.h"

#include <QtTest>

using Stop = ParsedHistory::Stop;
// Registers Interval and Stop with the meta-type system so they can serve as test data columns and
// be fetched with QFETCH.
Q_DECLARE_METATYPE(Interval)
Q_DECLARE_METATYPE(Stop)

namespace {

// Column header of a history reply; the parser drops the first line whatever it holds, so this
// text only keeps the replies realistic.
const QByteArray header = "Date,Open,High,Low,Close,Volume,Adj Close\n";

ParsedHistory parseBytes(const QByteArray &bytes)
{
    TextReader reader = TextReader::fromBytes(bytes);
    return ParsePriceHistory(reader);
}

ParsedHistory parseFixture(const QString &name)
{
    TextReader reader = TextReader::open(FileRef::fromAbsolutePath(fixturePath(name)));
    return ParsePriceHistory(reader);
}

std::vector<double> toVector(const QList<double> &list)
{
    return std::vector<double>(list.cbegin(), list.cend());
}

} // namespace

class TestPriceHistory : public QObject
{
    Q_OBJECT

private slots:
    void url_data();
    void url();
    void symbolCannotChangeTheRequest_data();
    void symbolCannotChangeTheRequest();
    void parse_data();
    void parse();
    void realHistory();
    void realHistoryWithTrailingBlankLine();
};

void TestPriceHistory::url_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<Interval>("interval");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("expected");

    // The query's start is fixed at a=01, b=01, c=2000. d, e and f carry today's month, day and
    // year, with month and day padded to two digits, so March 5 gives d=03 and e=05. g is d, w or
    // m per interval.
    QTest::newRow("daily") << "AAPL" << Interval::Daily << QDate(2011, 3, 5)
                           << "https://prices.test/table.csv?s=AAPL&a=01&b=01&c=2000&d=03&e=05&f=2011&g=d&ignore=.csv";
    QTest::newRow("weekly") << "AAPL" << Interval::Weekly << QDate(2011, 3, 5)
                            << "https://prices.test/table.csv?s=AAPL&a=01&b=01&c=2000&d=03&e=05&f=2011&g=w&ignore=.csv";
    QTest::newRow("monthly") << "AAPL" << Interval::Monthly << QDate(2011, 3, 5)
                             << "https://prices.test/table.csv?s=AAPL&a=01&b=01&c=2000&d=03&e=05&f=2011&g=m&ignore=.csv";
    // Interval::None keeps the g key but leaves its value empty.
    QTest::newRow("no interval") << "AAPL" << Interval::None << QDate(2011, 3, 5)
                                 << "https://prices.test/table.csv?s=AAPL&a=01&b=01&c=2000&d=03&e=05&f=2011&g=&ignore=.csv";
    QTest::newRow("two-digit month and day") << "SPY" << Interval::Daily << QDate(2012, 12, 31)
                                             << "https://prices.test/table.csv?s=SPY&a=01&b=01&c=2000&d=12&e=31&f=2012&g=d&ignore=.csv";
    QTest::newRow("empty symbol") << "" << Interval::Daily << QDate(2011, 3, 5)
                                  << "https://prices.test/table.csv?s=&a=01&b=01&c=2000&d=03&e=05&f=2011&g=d&ignore=.csv";
    // Characters with a URL meaning are percent-encoded: ^ becomes %5E and & becomes %26, so an
    // ampersand stays inside the one s value.
    QTest::newRow("index symbol") << "^GSPC" << Interval::Daily << QDate(2011, 3, 5)
                                  << "https://prices.test/table.csv?s=%5EGSPC&a=01&b=01&c=2000&d=03&e=05&f=2011&g=d&ignore=.csv";
    QTest::newRow("symbol with &") << "AT&T" << Interval::Daily << QDate(2011, 3, 5)
                                   << "https://prices.test/table.csv?s=AT%26T&a=01&b=01&c=2000&d=03&e=05&f=2011&g=d&ignore=.csv";
}

void TestPriceHistory::url()
{
    QFETCH(QString, symbol);
    QFETCH(Interval, interval);
    QFETCH(QDate, today);
    QFETCH(QString, expected);
    QCOMPARE(PriceHistoryUrl(QStringLiteral("prices.test"), symbol, interval, today), expected);
}

void TestPriceHistory::symbolCannotChangeTheRequest_data()
{
    QTest::addColumn<QString>("symbol");
    // Each symbol carries a URL delimiter or an already encoded sequence. Inserted raw, A&g=w
    // would add a second g key, and A%26B must come back as that literal text, not as A&B.
    for (const char *symbol : {"AAPL", "^GSPC", "BRK.B", "A&g=w", "A#B", "A?B", "A=B", "A B", "A+B", "A%26B", "A%"})
        QTest::newRow(symbol) << QString::fromLatin1(symbol);
    QTest::newRow("non-ASCII") << QStringLiteral("Ü€");
}

void TestPriceHistory::symbolCannotChangeTheRequest()
{
    QFETCH(QString, symbol);
    const QUrl url(PriceHistoryUrl(QStringLiteral("prices.test"), symbol, Interval::Weekly, QDate(2011, 3, 5)));
    QVERIFY(url.isValid());
    // A raw # in the symbol would start a fragment and cut off the rest of the query.
    QVERIFY(!url.hasFragment());
    QCOMPARE(url.host(), QStringLiteral("prices.test"));
    QCOMPARE(url.path(), QStringLiteral("/table.csv"));

    const QUrlQuery query(url);
    QStringList keys;
    for (const auto &item : query.queryItems())
        keys.append(item.first);
    // Exactly these nine keys in this order: no symbol may add a key or split s.
    QCOMPARE(keys, QStringList({"s", "a", "b", "c", "d", "e", "f", "g", "ignore"}));
    // FullyDecoded undoes the percent-encoding, so the symbol must survive the round trip
    // unchanged, non-ASCII text included.
    QCOMPARE(query.queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded), symbol);
    // g still reads w, so the A&g=w symbol did not override the interval.
    QCOMPARE(query.queryItemValue(QStringLiteral("g")), QStringLiteral("w"));
}

void TestPriceHistory::parse_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QList<double>>("prices");
    QTest::addColumn<Stop>("stop");

    // Rows arrive newest first; the seventh field, the adjusted close, is the price kept.
    const QByteArray rows = "2011-03-04,360.07,360.29,357.75,360.00,16188000,359.55\n"
                            "2011-03-03,357.19,359.79,355.92,359.56,17885200,359.11\n"
                            "2011-03-02,349.96,354.35,348.40,352.12,21521000,351.68\n";
    const QStringList oldestFirst = {"2011-03-02", "2011-03-03", "2011-03-04"};
    const QList<double> adjustedCloses = {351.68, 359.11, 359.55};

    QTest::newRow("newest first becomes oldest first") << header + rows << oldestFirst << adjustedCloses << Stop::End;
    QTest::newRow("no final line end") << header + rows.chopped(1) << oldestFirst << adjustedCloses << Stop::End;
    // LF, CR LF and bare CR line ends must all give the same three rows.
    QTest::newRow("CR LF line ends") << QByteArray(header + rows).replace("\n", "\r\n") << oldestFirst
                                     << adjustedCloses << Stop::End;
    QTest::newRow("CR line ends") << QByteArray(header + rows).replace("\n", "\r") << oldestFirst << adjustedCloses
                                  << Stop::End;
    QTest::newRow("fields after the seventh ignored")
        << header + "2011-03-04,1,2,3,4,5,6.5,7,8\n" << QStringList{"2011-03-04"} << QList<double>{6.5} << Stop::End;
    // The first line is dropped without any check, even when it has no commas.
    QTest::newRow("header whatever it holds") << QByteArray("garbage without commas\n2011-03-04,1,2,3,4,5,6.5\n")
                                              << QStringList{"2011-03-04"} << QList<double>{6.5} << Stop::End;

    // A blank line counts as a row with too few fields: the rows before it are kept, but the stop
    // reason is ShortRow rather than End.
    QTest::newRow("blank line at the end") << header + rows + "\n" << oldestFirst << adjustedCloses
                                           << Stop::ShortRow;
    // A row cut off inside its fields stops the parse without losing the complete rows before it.
    QTest::newRow("cut-off reply keeps the rows before")
        << header + rows + "2011-03-01,347.80,350.09,3" << oldestFirst << adjustedCloses << Stop::ShortRow;
    QTest::newRow("six fields") << header + "2011-03-04,1,2,3,4,5\n" << QStringList{} << QList<double>{}
                                << Stop::ShortRow;
    // The HTML's first line is taken as the header, and its second line has no seven fields, so no
    // rows result.
    QTest::newRow("error page") << QByteArray("<html><head><title>404 Not Found</title></head>\n"
                                              "<body>Sorry, the page you requested was not found.</body></html>\n")
                                << QStringList{} << QList<double>{} << Stop::ShortRow;
    QTest::newRow("header only") << header << QStringList{} << QList<double>{} << Stop::ShortRow;
    // Even with no header line at all, the reason is ShortRow, not End.
    QTest::newRow("empty body") << QByteArray() << QStringList{} << QList<double>{} << Stop::ShortRow;

    const qsizetype firstRowEnd = rows.indexOf('\n') + 1;
    // The empty row goes in after the first data row. Parsing stops there with EmptyDate, keeping
    // only 2011-03-04 and dropping the two rows after it.
    QTest::newRow("seven empty fields stop silently") << header + rows.left(firstRowEnd) + ",,,,,,\n" + rows.mid(firstRowEnd)
                                                      << QStringList{"2011-03-04"} << QList<double>{359.55}
                                                      << Stop::EmptyDate;
}

void TestPriceHistory::parse()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, dates);
    QFETCH(QList<double>, prices);
    QFETCH(Stop, stop);

    const ParsedHistory history = parseBytes(reply);
    QCOMPARE(history.dates, dates);
    // Doubles compare exactly, so each parsed field must give the same double as the literal in
    // the table.
    QCOMPARE(history.prices, toVector(prices));
    QCOMPARE(history.stop, stop);
}

void TestPriceHistory::realHistory()
{
    const ParsedHistory history = parseFixture(QStringLiteral("AAPL.csv"));
    QCOMPARE(history.stop, Stop::End);
    // tst_fdi also relies on this row count of the same fixture.
    QCOMPARE(history.dates.size(), 3175);
    QCOMPARE(history.prices.size(), std::size_t(3175));
    // The file's last row, then its first.
    QCOMPARE(history.dates.first(), QStringLiteral("2000-02-01"));
    QCOMPARE(history.prices.front(), 24.96);
    QCOMPARE(history.dates.last(), QStringLiteral("2012-09-12"));
    QCOMPARE(history.prices.back(), 669.79);
    QCOMPARE(history.dates.at(3173), QStringLiteral("2012-09-11"));
    QCOMPARE(history.prices.at(3173), 660.59);
    // ISO dates order correctly as strings, so strict string order proves the rows are oldest
    // first with no duplicates.
    for (qsizetype i = 1; i < history.dates.size(); ++i)
        QVERIFY2(history.dates.at(i - 1) < history.dates.at(i), qPrintable(history.dates.at(i)));
}

void TestPriceHistory::realHistoryWithTrailingBlankLine()
{
    // Every row is kept, and the blank line is still reported.
    const ParsedHistory history = parseFixture(QStringLiteral("SPY-2010-trailing-blank-line.csv"));
    QCOMPARE(history.stop, Stop::ShortRow);
    // 252 rows for the year: the blank last line gives ShortRow without costing a row.
    QCOMPARE(history.dates.size(), 252);
    QCOMPARE(history.dates.first(), QStringLiteral("2010-01-04"));
    QCOMPARE(history.prices.front(), 107.26);
    QCOMPARE(history.dates.last(), QStringLiteral("2010-12-31"));
    QCOMPARE(history.prices.back(), 121.35);
}

QTEST_APPLESS_MAIN(TestPriceHistory)
#include "tst_pricehistory.moc"
