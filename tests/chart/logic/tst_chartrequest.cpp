/*
 * Checks the chart-request builders against exact expected URLs. It covers where the span of at
 * most 100 points starts, the price-chart URL and its title, the FDI-chart URL with its sparse
 * x-axis labels, and the date labels and date-format test behind them. Symbols, file names and
 * date texts are also pushed through the builders. The resulting URL is re-read with QUrl,
 * QUrlQuery and parseChartQuery to show that the text added no query key or fragment.
 */
#include "ChartImage.h"
#include "ChartRequest.h"
#include "Fdi.h"
#include "TestFiles.h"
#include "TextFile.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <map>

// Lets Interval serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Interval)

namespace {

const QString host = QStringLiteral("charts.test");

// Everything of an FDI URL except the label fields and the data is the same in every FDI test
// here. Expected URLs are therefore this head, the labels, the middle part and the data, joined.
const QString fdiChartHead = QStringLiteral(
    "http://charts.test/chart?cht=lc&chxt=x,y&chs=500x150&chma=40,5,10,5"
    "&chm=r,0000FF,0,0.8233,0.8433|r,CA08FA,0,0.1567,0.1767&chco=FF0000&chds=1.30,1.60&chxl=0:|");
const QString fdiChartMiddle = QStringLiteral("&chxr=1,1.30,1.60,0.10&chxs=0,000000,11,0,lt|1,000000,11,0,lt&chd=t:");

QString fdiChartUrl(const QString &labels, const QString &data)
{
    return fdiChartHead + labels + fdiChartMiddle + data;
}

// One field per point of the span.
QString labelFields(int points, const std::map<int, QString> &labelAt)
{
    // Builds `points` fields joined by '|', empty except at indices found in labelAt;
    // labelFields(3, {{1, "x"}}) gives "|x|", so n points always yield n − 1 separators.
    QStringList fields;
    for (int k = 0; k < points; ++k) {
        const auto label = labelAt.find(k);
        fields.append(label != labelAt.end() ? label->second : QString());
    }
    return fields.join(QLatin1Char('|'));
}

QString zeros(int count)
{
    // zeros(3) is "0.00,0.00,0.00", the data of three zero points.
    return QStringList(count, QStringLiteral("0.00")).join(QLatin1Char(','));
}

QStringList numberedDates(int count)
{
    // Texts that are not dates, so a label shows exactly which index it came from.
    QStringList dates;
    for (int k = 0; k < count; ++k)
        dates.append(QStringLiteral("p%1").arg(k));
    return dates;
}

std::vector<double> toVector(const QList<double> &list)
{
    return std::vector<double>(list.cbegin(), list.cend());
}

// The query as the client sends it, read by the strict stand-in service.
ChartParse serviceReads(const QString &url)
{
    // Takes the fully encoded query, so the parser sees the percent-escapes exactly as they would
    // go out.
    return parseChartQuery(QUrl(url).query(QUrl::FullyEncoded).toLatin1());
}

QStringList queryKeys(const QString &url)
{
    // Keeps every key in order, repeats included, so comparing with a fixed list catches a key
    // added, repeated or reordered by text inside a title or label.
    QStringList keys;
    for (const auto &item : QUrlQuery(QUrl(url)).queryItems())
        keys.append(item.first);
    return keys;
}

} // namespace

class TestChartRequest : public QObject
{
    Q_OBJECT

private slots:
    void spanStart_data();
    void spanStart();
    void priceChart_data();
    void priceChart();
    void priceChartOfLongSeries();
    void title_data();
    void title();
    void titleCannotChangeTheRequest_data();
    void titleCannotChangeTheRequest();
    void fdiChart_data();
    void fdiChart();
    void fdiChartOfLongSeries();
    void chartsOfARealHistory();
    void labelsCannotChangeTheRequest_data();
    void labelsCannotChangeTheRequest();
    void parseDate_data();
    void parseDate();
    void yahooFormat_data();
    void yahooFormat();
};

// Up to 100 points the span starts at 0; beyond that it starts at count − 100, so 101 gives 1 and
// 150 gives 50.
void TestChartRequest::spanStart_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("start");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("2") << 2 << 0;
    QTest::newRow("100") << 100 << 0;
    QTest::newRow("101") << 101 << 1;
    QTest::newRow("150") << 150 << 50;
}

void TestChartRequest::spanStart()
{
    QFETCH(int, count);
    QFETCH(int, start);
    QCOMPARE(ChartSpanStart(count), start);
}

void TestChartRequest::priceChart_data()
{
    QTest::addColumn<QList<double>>("prices");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");

    // Fewer than two prices yield an empty string instead of a request.
    QTest::newRow("no price") << QList<double>{} << "AAPL" << QString();
    QTest::newRow("one price") << QList<double>{10.5} << "AAPL" << QString();
    QTest::newRow("two prices")
        << QList<double>{10.5, 11.25} << "AAPL"
        << "http://charts.test/chart?cht=lc&chtt=AAPL&chts=000000,12&chxt=y&chs=500x250&chma=40,5,10,15&chco=00FF00"
           "&chds=10,12&chxl=0:|10.0|10.4|10.8|11.2|11.6|12.0&chxs=0,000000,11,0,lt&chd=t:10.50,11.25";
    // The scale bounds are rounded outwards to whole numbers, 20.4 to 20 and 32.1 to 33, and the
    // six axis labels step by (33 − 20) / 5 = 2.6; the data keeps its order, to two decimals.
    QTest::newRow("scale 20.4 to 32.1")
        << QList<double>{25, 20.4, 32.1, 27.3} << "SPY"
        << "http://charts.test/chart?cht=lc&chtt=SPY&chts=000000,12&chxt=y&chs=500x250&chma=40,5,10,15&chco=00FF00"
           "&chds=20,33&chxl=0:|20.0|22.6|25.2|27.8|30.4|33.0&chxs=0,000000,11,0,lt&chd=t:25.00,20.40,32.10,27.30";
    QTest::newRow("equal whole prices")
        << QList<double>{7, 7, 7} << "My+Data"
        << "http://charts.test/chart?cht=lc&chtt=My+Data&chts=000000,12&chxt=y&chs=500x250&chma=40,5,10,15&chco=00FF00"
           "&chds=7,7&chxl=0:|7.0|7.0|7.0|7.0|7.0|7.0&chxs=0,000000,11,0,lt&chd=t:7.00,7.00,7.00";
    // 0.5 and 0.75 round out to 0 and 1, so the labels step by 0.2.
    QTest::newRow("prices below 1")
        << QList<double>{0.5, 0.75} << "X"
        << "http://charts.test/chart?cht=lc&chtt=X&chts=000000,12&chxt=y&chs=500x250&chma=40,5,10,15&chco=00FF00"
           "&chds=0,1&chxl=0:|0.0|0.2|0.4|0.6|0.8|1.0&chxs=0,000000,11,0,lt&chd=t:0.50,0.75";
}

void TestChartRequest::priceChart()
{
    QFETCH(QList<double>, prices);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(PriceChartUrl(host, toVector(prices), title), expected);
}

void TestChartRequest::priceChartOfLongSeries()
{
    // 150 prices: the span is indices 50 to 149 (112.50 to 137.25); the oldest
    // price, far below, is left out of both the data and the scale.
    std::vector<double> prices = {1.0};
    for (int k = 1; k < 150; ++k)
        prices.push_back(100 + k * 0.25);

    QStringList values;
    for (int k = 50; k < 150; ++k)
        values.append(QString::number(100 + k * 0.25, 'f', 2));
    const QString data = values.join(QLatin1Char(','));
    // The span's 112.50 and 137.25 round out to 112 and 138, so the labels step by (138 − 112) / 5
    // = 5.2.
    const QString expected =
        "http://charts.test/chart?cht=lc&chtt=AAPL&chts=000000,12&chxt=y&chs=500x250&chma=40,5,10,15&chco=00FF00"
        "&chds=112,138&chxl=0:|112.0|117.2|122.4|127.6|132.8|138.0&chxs=0,000000,11,0,lt&chd=t:"
        + data;
    QCOMPARE(PriceChartUrl(host, prices, QStringLiteral("AAPL")), expected);
    QCOMPARE(values.size(), 100);
}

void TestChartRequest::title_data()
{
    QTest::addColumn<bool>("yahooData");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    // With yahooData set the title is the symbol, otherwise the file name up to its first point.
    // In both cases &, #, ?, = and % are percent-escaped, while only the file name turns spaces
    // into '+'. Existing escapes are escaped again (%26 becomes %2526), and non-ASCII text is
    // escaped as UTF-8 bytes.
    QTest::newRow("symbol") << true << "AAPL" << "FDI.txt" << "AAPL";
    QTest::newRow("symbol keeps its space") << true << "BRK B" << "" << "BRK B";
    QTest::newRow("symbol keeps ^ and +") << true << "^GSPC+" << "" << "^GSPC+";
    QTest::newRow("symbol with &") << true << "AT&T" << "" << "AT%26T";
    QTest::newRow("symbol with # ? = %") << true << "A#B?C=D%" << "" << "A%23B%3FC%3DD%25";
    QTest::newRow("file name up to its first point") << false << "AAPL" << "My Data.2009.txt" << "My+Data";
    QTest::newRow("file name with &") << false << "AAPL" << "A&B.txt" << "A%26B";
    QTest::newRow("file name without a point") << false << "AAPL" << "prices" << "prices";
    QTest::newRow("file name starting with a point") << false << "AAPL" << ".txt" << "";
    QTest::newRow("file name with # ? =") << false << "" << "Q#1?a=b.txt" << "Q%231%3Fa%3Db";
    QTest::newRow("file name with %") << false << "" << "50% up.txt" << "50%25+up";
    QTest::newRow("file name looking encoded") << false << "" << "A%26B.txt" << "A%2526B";
    QTest::newRow("file name not ASCII") << false << "" << QStringLiteral("Café.txt") << "Caf%C3%A9";
    QTest::newRow("file name with line end") << false << "" << "a\r\nb.txt" << "a%0D%0Ab";
}

void TestChartRequest::title()
{
    QFETCH(bool, yahooData);
    QFETCH(QString, symbol);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QCOMPARE(PriceChartTitle(yahooData, symbol, fileName), expected);
}

// Each text tries to add a query key, a fragment or a broken escape; the decoded title must still
// equal the text, or the file name up to its point.
void TestChartRequest::titleCannotChangeTheRequest_data()
{
    QTest::addColumn<bool>("yahooData");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decodedTitle");

    QTest::newRow("symbol with a parameter") << true << "X&chs=9x9" << "X&chs=9x9";
    QTest::newRow("symbol with a fragment") << true << "X#Y" << "X#Y";
    QTest::newRow("symbol with a lone %") << true << "X%Y" << "X%Y";
    QTest::newRow("symbol not ASCII") << true << QStringLiteral("Ü€") << QStringLiteral("Ü€");
    QTest::newRow("file with a parameter") << false << "a&chd=t:1?#.txt" << "a&chd=t:1?#";
    QTest::newRow("file with a lone %") << false << "a&b%.txt" << "a&b%";
}

void TestChartRequest::titleCannotChangeTheRequest()
{
    QFETCH(bool, yahooData);
    QFETCH(QString, text);
    QFETCH(QString, decodedTitle);

    // The same text goes in as symbol and as file name, so yahooData alone picks which branch is
    // tested.
    const QString title = PriceChartTitle(yahooData, text, text);
    const QString url = PriceChartUrl(host, {10.0, 11.0}, title);
    QVERIFY(!QUrl(url).hasFragment());
    // The eleven keys of a price chart, in this order and none repeated.
    QCOMPARE(queryKeys(url),
             QStringList({"cht", "chtt", "chts", "chxt", "chs", "chma", "chco", "chds", "chxl", "chxs", "chd"}));
    // Decoding fully must give back the text exactly as typed.
    QCOMPARE(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("chtt"), QUrl::FullyDecoded), decodedTitle);
    QCOMPARE(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("chd")), QStringLiteral("t:10.00,11.00"));
}

void TestChartRequest::fdiChart_data()
{
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QList<double>>("fdi");
    QTest::addColumn<bool>("yahooData");
    QTest::addColumn<Interval>("interval");
    QTest::addColumn<QString>("expected");

    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    QStringList march;
    for (int day = 1; day <= 16; ++day)
        march.append(QStringLiteral("2009-03-%1").arg(day, 2, 10, QLatin1Char('0')));
    const QList<double> zeros16(16, 0.0);

    // Fewer than two points yield an empty string, as for the price chart.
    QTest::newRow("no point") << QStringList{} << QList<double>{} << true << Interval::Daily << QString();
    QTest::newRow("one point") << QStringList{"2009-03-05"} << QList<double>{0.0} << true << Interval::Daily
                               << QString();
    QTest::newRow("two points: two empty label fields")
        << QStringList{"2009-03-04", "2009-03-05"} << QList<double>{0, 0} << true << Interval::Daily
        << fdiChartUrl("|", "0.00,0.00");
    // Values are rounded to two decimals: 1.289336 becomes 1.29.
    QTest::newRow("values to two decimals")
        << QStringList{"a", "b", "c"} << QList<double>{0, 1.289336, 1.386988} << false << Interval::Daily
        << fdiChartUrl("||", "0.00,1.29,1.39");
    QTest::newRow("values that are not finite as 0.00")
        << QStringList{"a", "b", "c", "d", "e"} << QList<double>{0, -infinity, 1.5, nan, infinity} << false
        << Interval::Daily << fdiChartUrl("||||", "0.00,0.00,1.50,0.00,0.00");
    // Labels go on the 10th, 20th, … point of the span (indices 9, 19, …) but not on any of its
    // last six. With 15 points index 9 is among indices 9 to 14, so none is labelled; with 16 the
    // last six are 10 to 15 and index 9 carries one.
    QTest::newRow("15 points: the 10th is within the last six")
        << march.mid(0, 15) << zeros16.mid(0, 15) << true << Interval::Daily
        << fdiChartUrl(labelFields(15, {}), zeros(15));
    // Daily labels give month and day, weekly and monthly ones month and two-digit year, as the
    // parseDate rows show.
    QTest::newRow("16 points, daily") << march << zeros16 << true << Interval::Daily
                                      << fdiChartUrl(labelFields(16, {{9, "Mar-10"}}), zeros(16));
    QTest::newRow("16 points, weekly") << march << zeros16 << true << Interval::Weekly
                                       << fdiChartUrl(labelFields(16, {{9, "Mar-09"}}), zeros(16));
    QTest::newRow("16 points, monthly data file") << march << zeros16 << false << Interval::Monthly
                                                  << fdiChartUrl(labelFields(16, {{9, "Mar-09"}}), zeros(16));
    QTest::newRow("50 points")
        << numberedDates(50) << QList<double>(50, 0.0) << false << Interval::Daily
        << fdiChartUrl(labelFields(50, {{9, "p9"}, {19, "p19"}, {29, "p29"}, {39, "p39"}}), zeros(50));
}

void TestChartRequest::fdiChart()
{
    QFETCH(QStringList, dates);
    QFETCH(QList<double>, fdi);
    QFETCH(bool, yahooData);
    QFETCH(Interval, interval);
    QFETCH(QString, expected);
    QCOMPARE(FdiChartUrl(host, dates, toVector(fdi), yahooData, interval), expected);
}

void TestChartRequest::fdiChartOfLongSeries()
{
    // 150 points: the span is indices 50 to 149; labels on its 10th to 90th
    // points (indices 59 to 139), none on its 100th (index 149).
    std::vector<double> fdi(150, 0.0);
    for (int k = 0; k < 150; ++k)
        fdi[std::size_t(k)] = k < 30 ? 0.0 : 1.30 + (k % 30) * 0.01;

    std::map<int, QString> labels;
    for (int k = 59; k <= 139; k += 10)
        labels[k - 50] = QStringLiteral("p%1").arg(k);
    QStringList values;
    for (int k = 50; k < 150; ++k)
        values.append(QStringLiteral("1.%1").arg(30 + k % 30));
    const QString data = values.join(QLatin1Char(','));

    QCOMPARE(FdiChartUrl(host, numberedDates(150), fdi, false, Interval::Daily),
             fdiChartUrl(labelFields(100, labels), data));
}

void TestChartRequest::chartsOfARealHistory()
{
    // The newest 150 rows of AAPL, against requests computed apart from the
    // program: the span is the last 100 points, the labels on their 10th to
    // 90th, each under its own point.
    const QList<QByteArray> lines = readFixture(QStringLiteral("AAPL.csv")).split('\n');
    // 151 lines yield 150 prices, as the next check confirms, so one of those lines is not a price
    // row.
    TextReader reader = TextReader::fromBytes(lines.mid(0, 151).join('\n'));
    const ParsedHistory history = ParsePriceHistory(reader);
    QCOMPARE(history.prices.size(), std::size_t(150));
    const QList<QByteArray> expected = readFixture(QStringLiteral("AAPL-150-chart-requests.txt")).split('\n');

    const QString price = PriceChartUrl(host, history.prices, PriceChartTitle(true, QStringLiteral("AAPL"), {}));
    const QString fdi =
        FdiChartUrl(host, history.dates, ComputeFdi(history.prices, 30), true, Interval::Daily);
    QCOMPARE(price, QString::fromLatin1(expected.at(0)));
    QCOMPARE(fdi, QString::fromLatin1(expected.at(1)));

    // Both requests must pass the strict parser and carry exactly the span's 100 points.
    for (const QString &url : {price, fdi}) {
        const ChartParse read = serviceReads(url);
        QVERIFY2(read.ok, qPrintable(read.reason));
        QCOMPARE(read.chart.data.size(), 100);
    }
    const QStringList labels = serviceReads(fdi).chart.axes.at(0).labels;
    QCOMPARE(labels.size(), 100);
    QCOMPARE(labels.at(9), QStringLiteral("May-4"));
    QCOMPARE(labels.at(89), QStringLiteral("Aug-28"));
}

void TestChartRequest::labelsCannotChangeTheRequest_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<Interval>("interval");
    QTest::addColumn<QString>("label");

    // Text from a data file that is not a dashed date becomes its label cut to five characters, so
    // each row fits in five and keeps the character under test.
    QTest::newRow("fragment") << "Q#1 x" << Interval::Daily << "Q#1 x";
    QTest::newRow("parameters") << "A&B=C" << Interval::Daily << "A&B=C";
    QTest::newRow("question mark and escape") << "?%41%" << Interval::Daily << "?%41%";
    QTest::newRow("plus and space") << "1 + 2" << Interval::Daily << "1 + 2";
    QTest::newRow("not ASCII") << QStringLiteral("Wk é€") << Interval::Daily << QStringLiteral("Wk é€");
    QTest::newRow("control character") << "a\tb" << Interval::Daily << "a\tb";
    // This text passes the dashed-date test, so the weekly label takes the month and the last two
    // characters of the year, giving Mar-#3.
    QTest::newRow("dashed date with # in its year") << "20#3-03-05" << Interval::Weekly << "Mar-#3";
    // '|' would split the field, so it becomes '/'.
    QTest::newRow("field separator") << "a|b|c" << Interval::Daily << "a/b/c";
    // A field of digits then ":" would start another axis's labels.
    QTest::newRow("axis marker") << "1:" << Interval::Daily << "1;";
    // Cut first to "2012:", which is then digits followed by a colon, so the colon becomes ';'.
    QTest::newRow("axis marker, cut to five characters") << "2012:06" << Interval::Daily << "2012;";
    // A colon stays unless the whole field is digits followed by it.
    QTest::newRow("colon inside") << "12:30" << Interval::Daily << "12:30";
    QTest::newRow("colon alone") << ":" << Interval::Daily << ":";
    QTest::newRow("colon after a letter") << "Q1:" << Interval::Daily << "Q1:";
}

void TestChartRequest::labelsCannotChangeTheRequest()
{
    // A data file's date texts become x-axis labels: the 10th point of 16
    // carries one.
    QFETCH(QString, date);
    QFETCH(Interval, interval);
    QFETCH(QString, label);

    QStringList dates = numberedDates(16);
    dates[9] = date;
    const QString url = FdiChartUrl(host, dates, std::vector<double>(16, 1.45), false, interval);
    QVERIFY(!QUrl(url).hasFragment());
    QCOMPARE(queryKeys(url), QStringList({"cht", "chxt", "chs", "chma", "chm", "chco", "chds", "chxl", "chxr",
                                          "chxs", "chd"}));
    const ChartParse read = serviceReads(url);
    QVERIFY2(read.ok, qPrintable(read.reason));
    // The parser must read back one field per point, the label at index 9 and empty elsewhere.
    QCOMPARE(read.chart.axes.at(0).labels, QStringList(labelFields(16, {{9, label}}).split(QLatin1Char('|'))));
}

void TestChartRequest::parseDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("yahooData");
    QTest::addColumn<Interval>("interval");
    QTest::addColumn<QString>("label");

    QTest::newRow("web, daily") << "2009-03-05" << true << Interval::Daily << "Mar-5";
    QTest::newRow("web, daily, two-digit day") << "2009-12-25" << true << Interval::Daily << "Dec-25";
    QTest::newRow("web, weekly") << "2009-03-05" << true << Interval::Weekly << "Mar-09";
    QTest::newRow("web, monthly") << "2009-03-05" << true << Interval::Monthly << "Mar-09";
    QTest::newRow("web, no interval") << "2009-03-05" << true << Interval::None << "";
    // An unknown month leaves its name empty, so only "-5" remains.
    QTest::newRow("web, bad month") << "2009-13-05" << true << Interval::Daily << "-5";
    QTest::newRow("file, YYYY-MM-DD daily") << "2009-03-05" << false << Interval::Daily << "Mar-5";
    QTest::newRow("file, YYYY-MM-DD weekly") << "2009-03-05" << false << Interval::Weekly << "Mar-09";
    // Other file dates lose their year and any leading zeros, written as month/day: "12/05/09"
    // gives "12/5" and "March 5, 2009" gives "3/5".
    QTest::newRow("file, M/d/yyyy") << "3/5/2009" << false << Interval::Daily << "3/5";
    QTest::newRow("file, MM/dd/yy") << "12/05/09" << false << Interval::Weekly << "12/5";
    QTest::newRow("file, month name") << "March 5, 2009" << false << Interval::Daily << "3/5";
    QTest::newRow("file, not a date") << "Week 12" << false << Interval::Daily << "Week ";
    QTest::newRow("file, short text") << "Q1" << false << Interval::Daily << "Q1";
}

void TestChartRequest::parseDate()
{
    QFETCH(QString, text);
    QFETCH(bool, yahooData);
    QFETCH(Interval, interval);
    QFETCH(QString, label);
    QCOMPARE(ParseDate(text, yahooData, interval), label);
}

void TestChartRequest::yahooFormat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("yahoo");
    // Every true row has '-' as its 5th and 8th characters whatever the others are, and text
    // shorter than eight characters is false.
    QTest::newRow("YYYY-MM-DD") << "2009-03-05" << true;
    QTest::newRow("marks only") << "abcd-ef-" << true;
    QTest::newRow("slashes") << "2009/03/05" << false;
    QTest::newRow("single-digit month") << "2009-3-05" << false;
    QTest::newRow("too short for the 8th") << "2009-03" << false;
    QTest::newRow("empty") << "" << false;
}

void TestChartRequest::yahooFormat()
{
    QFETCH(QString, text);
    QFETCH(bool, yahoo);
    QCOMPARE(YahooFormat(text), yahoo);
}

QTEST_APPLESS_MAIN(TestChartRequest)
#include "tst_chartrequest.moc"
