/*
 * Runs HTTPS and HTTP requests through QNetworkAccessManager against the services in m_services
 * and checks the replies. These cover price tables by date range and by interval, and 404 pages
 * for bad price queries. They also cover PNG charts drawn from query parameters, the reasons given
 * when a chart is rejected, the notice and install endpoints, and scripted override replies.
 * initTestCase adds a CA certificate to the default TLS configuration before starting the
 * services. cleanup clears overrides, recorded requests and the notice after every test so no case
 * sees another's state. Every request goes through fetch, which waits in a local event loop and
 * copies the reply into a Fetched value.
 */
#include "StandInServices.h"

#include <QDate>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSslConfiguration>
#include <QTimer>
#include <QtTest>

// Registers HttpReply so scriptedReplies_data can put it in a data column.
Q_DECLARE_METATYPE(HttpReply)

namespace {

// The parts of a QNetworkReply that tests compare, copied out so the reply itself can be released.
struct Fetched
{
    // Taken from HttpStatusCodeAttribute; toInt() gives 0 when no status was received.
    int status = 0;
    QByteArray contentType;
    QByteArray location;
    QByteArray body;
    // Non-zero for network failures, and also when QNetworkReply treats the HTTP status as an
    // error, as with the scripted 503 row.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Scans the rectangle with both ends included: QRect(40, 10, 455, 225) covers x from 40 to 494 and
// y from 10 to 234. Only the low 24 RGB bits are compared, so alpha plays no part. The scan
// returns at the first match, and the area must lie inside the image.
bool hasColour(const QImage &image, QRgb colour, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
        }
    }
    return false;
}

// Built as the chart window builds them: the query in the URL, "|" left to QUrl.
const QString kPriceChart = QStringLiteral(
    "cht=lc&chtt=AAPL&chts=000000,12&chxt=y&chs=500x250&chma=40,5,10,15&chco=00FF00"
    "&chds=20,33&chxl=0:|20.0|22.6|25.2|27.8|30.4|33.0&chxs=0,000000,11,0,lt"
    "&chd=t:25.00,20.40,900.00,0.50,32.10,-5.00,33.00");

// Builds the query for a second chart with 101 values. The first value, 0.00, lies below
// chds=1.30,1.60, while every other value lies inside that scale. The x labels are mostly blank,
// with a named label at every tenth step. The result is posted as is, like kPriceChart.
QString fdiChart()
{
    QString labels;
    QStringList values = {QStringLiteral("0.00")};
    int counter = 0;
    for (int k = 0; k < 100; ++k) {
        // Shows 1.30 + 0.003·k to two decimals. k = 0 gives 1.30, and k = 99 gives 1.597, shown as
        // 1.60, the top of the scale.
        values.append(QString::number(1.30 + 0.003 * k, 'f', 2));
        // The counter reaches 10 at k = 9, 19 … 99. Only k = 9 to 89 pass k < 94, which gives nine
        // named labels. At k = 99 the label stays blank and the counter is not reset.
        if (++counter == 10 && k < 99 - 5) {
            labels += QStringLiteral("Mar-%1|").arg(k);
            counter = 0;
        } else {
            labels += u'|';
        }
    }
    return QStringLiteral("cht=lc&chxt=x,y&chs=500x150&chma=40,5,10,5"
                          "&chm=r,0000FF,0,0.8233,0.8433|r,CA08FA,0,0.1567,0.1767&chco=FF0000"
                          "&chds=1.30,1.60&chxl=0:|")
        + labels
        + QStringLiteral("&chxr=1,1.30,1.60,0.10&chxs=0,000000,11,0,lt|1,000000,11,0,lt&chd=t:")
        + values.join(u',');
}

} // namespace

// All slots share one m_services started in initTestCase and one m_manager. cleanup runs between
// slots so overrides, requests and the notice do not carry over.
class TestServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void dailyRange_data();
    void dailyRange();
    void programRequestServesWholeHistory();
    void resampled_data();
    void resampled();
    void priceNotFound_data();
    void priceNotFound();

    void chartDrawn_data();
    void chartDrawn();
    void chartRejected_data();
    void chartRejected();
    void chartWithBodyRejected();

    void noticeServedAndInstallsCounted();
    void scriptedReplies_data();
    void scriptedReplies();

private:
    // Any method other than "POST" is sent as a GET and the body is ignored; GET with no body is
    // the default.
    Fetched fetch(const QString &url, const QByteArray &method = "GET", const QByteArray &body = {});
    QString financeUrl(const QString &query) const;
    QString webUrl(const QString &pathAndQuery) const;

    StandInServices m_services;
    QNetworkAccessManager m_manager;
};

// The CA is added to the default configuration before the first request, so the https finance URLs
// built by financeUrl can verify the service's certificate.
void TestServices::initTestCase()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QVERIFY(tls.addCaCertificates(QStringLiteral(TAVRIN_SERVICES_CA_FILE)));
    QSslConfiguration::setDefaultConfiguration(tls);
    QVERIFY2(m_services.start(), qPrintable(m_services.errorString()));
    QVERIFY(m_services.financePort() != 0);
    // Chart and maker requests are expected at the same loopback host and web port, which is the
    // host webUrl builds on.
    QCOMPARE(m_services.chartHost(), QStringLiteral("127.0.0.1:%1").arg(m_services.webPort()));
    QCOMPARE(m_services.makerHost(), m_services.chartHost());
}

// Runs after every test function, so a failed comparison cannot leave an override or a notice for
// the next test.
void TestServices::cleanup()
{
    m_services.clearOverrides();
    m_services.clearRequests();
    m_services.clearNotice();
}

// With manual redirects a 3xx comes back as it is, along with its Location, instead of being
// followed. The loop quits on finished or after 30 seconds, whichever comes first. In either case
// the reply is read as it stands, so a stalled request makes the later comparisons fail instead of
// hanging. The isFinished check skips the loop when the reply has already finished, since finished
// would not fire again.
Fetched TestServices::fetch(const QString &url, const QByteArray &method, const QByteArray &body)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nullptr;
    if (method == "POST") {
        // Form content type for every POST. chartDrawn sends an empty body, and
        // chartWithBodyRejected sends the parameters here instead of in the URL.
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        reply = m_manager.post(request, body);
    } else {
        reply = m_manager.get(request);
    }
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    Fetched fetched;
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.contentType = reply->rawHeader("Content-Type");
    fetched.location = reply->rawHeader("Location");
    fetched.body = reply->readAll();
    fetched.error = reply->error();
    // Every field has been copied, so the reply is only released once control returns to an event
    // loop.
    reply->deleteLater();
    return fetched;
}

QString TestServices::financeUrl(const QString &query) const
{
    // The finance service is reached over TLS at /table.csv, with query holding the whole query
    // string.
    return QStringLiteral("https://%1/table.csv?%2").arg(m_services.financeHost(), query);
}

QString TestServices::webUrl(const QString &pathAndQuery) const
{
    // Plain HTTP on the chart host; pathAndQuery must begin with "/".
    return QStringLiteral("http://%1%2").arg(m_services.chartHost(), pathAndQuery);
}

// Query keys as the rows use them: s is the symbol, a/b/c are the start month, day and year, and
// d/e/f are the end month, day and year. g is the interval. Months count from 0, and expected rows
// run newest first.
void TestServices::dailyRange_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray header = "Date,Open,High,Low,Close,Volume,Adj Close\n";
    // a=02 is March: months count from 0.
    QTest::newRow("first days of March")
        << "s=AAPL&a=02&b=01&c=2011&d=02&e=04&f=2011&g=d&ignore=.csv"
        << header + "2011-03-04,360.07,360.29,357.75,360.00,16188100,358.46\n"
                    "2011-03-03,357.19,359.79,355.92,359.56,17885300,358.02\n"
                    "2011-03-02,349.96,354.35,348.40,352.12,21521100,350.61\n"
                    "2011-03-01,355.47,355.72,347.68,349.31,16290600,347.82\n";
    QTest::newRow("encoded index symbol, header mended")
        << "s=%5EGSPC&a=11&b=30&c=2010&d=00&e=04&f=2011&g=d&ignore=.csv"
        << header + "2011-01-04,1272.95,1274.12,1262.66,1270.2,3669592538.0,1270.2\n"
                    "2011-01-03,1257.62,1276.17,1257.62,1271.89,3435308074.0,1271.89\n"
                    "2010-12-31,1256.76,1259.34,1254.19,1257.64,1382746778.0,1257.64\n"
                    "2010-12-30,1259.44,1261.09,1256.32,1257.88,1388434186.0,1257.88\n";
    // Month 12 with year 2010 rolls into month 0 of the next year, so the range runs into January
    // 2011.
    QTest::newRow("d=12 is January of the next year")
        << "s=aapl&a=11&b=31&c=2010&d=12&e=03&f=2010&g=d"
        << header + "2011-01-03,325.64,330.26,324.84,329.57,15897800,328.16\n"
                    "2010-12-31,322.95,323.48,321.31,322.56,6911000,321.18\n";
    // Day 30 of month 01 (February) runs two days past that month's 28 days. The start therefore
    // becomes day 2 of month 02 (March), so only two trading days come back.
    QTest::newRow("day past the month's end rolls over")
        << "s=AAPL&a=01&b=30&c=2011&d=02&e=03&f=2011&g=d"
        << header + "2011-03-03,357.19,359.79,355.92,359.56,17885300,358.02\n"
                    "2011-03-02,349.96,354.35,348.40,352.12,21521100,350.61\n";
}

void TestServices::dailyRange()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, expected);
    const Fetched reply = fetch(financeUrl(query));
    QCOMPARE(reply.error, QNetworkReply::NoError);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, expected);
}

// The end fields come from today's date, each zero-padded to two digits like the fixed queries.
// The reply must equal the bundled resource file byte for byte.
void TestServices::programRequestServesWholeHistory()
{
    const QDate today = QDate::currentDate();
    const QString query = QStringLiteral("s=MSFT&a=01&b=01&c=2000&d=%1&e=%2&f=%3&g=d&ignore=.csv")
                              .arg(today.month(), 2, 10, QLatin1Char('0'))
                              .arg(today.day(), 2, 10, QLatin1Char('0'))
                              .arg(today.year());
    QFile data(QStringLiteral(":/services/data/MSFT.csv"));
    QVERIFY(data.open(QIODevice::ReadOnly));
    const Fetched reply = fetch(financeUrl(query));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, data.readAll());
}

// g=w and g=m group daily rows into one row per week or per month. Each group takes the date of
// its first trading day within the range.
void TestServices::resampled_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray header = "Date,Open,High,Low,Close,Volume,Adj Close\n";
    // The second week starts on Tuesday: Monday 2011-02-21 was a holiday.
    QTest::newRow("weekly")
        << "s=MSFT&a=01&b=14&c=2011&d=01&e=25&f=2011&g=w&ignore=.csv"
        << header + "2011-02-22,26.78,27.10,26.43,26.55,59655900,25.51\n"
                    "2011-02-14,27.21,27.37,26.60,27.06,59515140,26.00\n";
    // The range starts late in month 00, so its first row is dated at the start of the range, not
    // the start of the month.
    QTest::newRow("monthly, partial months")
        << "s=MSFT&a=00&b=27&c=2011&d=01&e=03&f=2011&g=m&ignore=.csv"
        << header + "2011-02-01,27.80,28.11,27.54,27.65,56324933,26.41\n"
                    "2011-01-27,28.75,29.46,27.42,27.73,117739000,26.49\n";
}

void TestServices::resampled()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, expected);
    const Fetched reply = fetch(financeUrl(query));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, expected);
}

void TestServices::priceNotFound_data()
{
    QTest::addColumn<QString>("query");

    QTest::newRow("unknown symbol") << "s=NOSUCH&a=01&b=01&c=2000&d=03&e=05&f=2011&g=d&ignore=.csv";
    QTest::newRow("empty symbol") << "s=&a=01&b=01&c=2000&d=03&e=05&f=2011&g=d&ignore=.csv";
    // The unescaped & ends the symbol at A and leaves B as a separate key with no value.
    QTest::newRow("ampersand in symbol") << "s=A&B&a=01&b=01&c=2000&d=03&e=05&f=2011&g=d&ignore=.csv";
    QTest::newRow("unknown interval") << "s=AAPL&a=01&b=01&c=2000&d=03&e=05&f=2011&g=x&ignore=.csv";
    QTest::newRow("month 13") << "s=AAPL&a=01&b=01&c=2000&d=13&e=05&f=2011&g=d&ignore=.csv";
    QTest::newRow("missing end year") << "s=AAPL&a=01&b=01&c=2000&d=03&e=05&g=d&ignore=.csv";
    QTest::newRow("range before the data") << "s=AAPL&a=01&b=01&c=1990&d=03&e=05&f=1991&g=d";
}

// The 404 must be an HTML page, not CSV. It needs more than two lines, and its second line holds
// no comma, which a CSV data row would have.
void TestServices::priceNotFound()
{
    QFETCH(QString, query);
    const Fetched reply = fetch(financeUrl(query));
    QCOMPARE(reply.status, 404);
    QVERIFY(reply.contentType.startsWith("text/html"));
    const QList<QByteArray> lines = reply.body.split('\n');
    QVERIFY(lines.size() > 2);
    QVERIFY(!lines.at(1).contains(','));
}

// plotArea is the chart size minus the chma margins (left, right, top, bottom). For 500x250 with
// 40,5,10,15 that is width 500−40−5 = 455 and height 250−10−15 = 225, starting at (40, 10). The
// second chart's 500x150 with 40,5,10,5 gives a height of 135.
void TestServices::chartDrawn_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("line");
    QTest::addColumn<QRgb>("band");
    QTest::addColumn<QRect>("plotArea");

    // The price data run far past both ends of its scale: the line stays inside the margins.
    QTest::newRow("price chart") << kPriceChart << QSize(500, 250) << qRgb(0, 0xFF, 0) << QRgb(0)
                                 << QRect(40, 10, 455, 225);
    QTest::newRow("FDI chart") << fdiChart() << QSize(500, 150) << qRgb(0xFF, 0, 0)
                               << qRgb(0, 0, 0xFF) << QRect(40, 10, 455, 135);
}

void TestServices::chartDrawn()
{
    QFETCH(QString, query);
    QFETCH(QSize, size);
    QFETCH(QRgb, line);
    QFETCH(QRgb, band);
    QFETCH(QRect, plotArea);

    // Parameters travel in the URL with an empty POST body; chartWithBodyRejected shows that a
    // body is refused.
    const Fetched reply = fetch(webUrl(QStringLiteral("/chart?") + query), "POST");
    // The reply body is shown on failure, since a rejected chart explains itself in text.
    QVERIFY2(reply.status == 200, reply.body.constData());
    QCOMPARE(reply.contentType, QByteArray("image/png"));
    const QImage image = QImage::fromData(reply.body, "PNG");
    QCOMPARE(image.size(), size);
    QVERIFY(hasColour(image, line, plotArea));
    if (band != 0)
        QVERIFY(hasColour(image, band, plotArea));

    // Converting to RGB32 first lets QPainter draw on the copy whatever pixel format the PNG
    // decoded to. Whitening the plot area then leaves only the margins, where the line colour must
    // not appear; off-scale points must stay inside the plot.
    QImage outside = image.convertToFormat(QImage::Format_RGB32);
    QPainter(&outside).fillRect(plotArea, Qt::white);
    QVERIFY(!hasColour(outside, line, outside.rect()));
}

void TestServices::chartRejected_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("reason");

    // Four data values, so the row where chxl gives three x labels is one short.
    const QString base = QStringLiteral("cht=lc&chs=200x100&chd=t:1.00,2.00,3.00,4.00");
    QTest::newRow("unknown key") << base + "&chf=bg,s,FFFFFF" << "unknown parameter 'chf'";
    QTest::newRow("repeated key") << base + "&chs=200x100" << "chs: given more than once";
    QTest::newRow("no size") << "cht=lc&chd=t:1.00" << "chs: missing";
    QTest::newRow("other chart type") << "cht=bvs&chs=200x100&chd=t:1.00" << "cht: only 'lc'";
    QTest::newRow("size too large") << "cht=lc&chs=1000x1000&chd=t:1.00" << "chs: size out of range";
    QTest::newRow("size not whole") << "cht=lc&chs=200.5x100&chd=t:1.00" << "chs: expected WIDTHxHEIGHT";
    QTest::newRow("negative infinity") << "cht=lc&chs=200x100&chd=t:1.00,-inf,1.20"
                                       << "chd: value 2 '-inf' is not a number";
    // A value must begin with a digit; ".50" fails although it reads as a number.
    QTest::newRow("no leading zero") << "cht=lc&chs=200x100&chd=t:.50" << "chd: value 1 '.50'";
    QTest::newRow("two series") << "cht=lc&chs=200x100&chd=t:1.00|2.00" << "chd: only one data series";
    // Four comma-separated numbers instead of two, so "1,30,1,60" is not read as 1.30 to 1.60.
    QTest::newRow("comma as decimal mark") << base + "&chds=1,30,1,60" << "chds: expected 'min,max'";
    QTest::newRow("scale upside down") << base + "&chds=33,20" << "chds: min is above max";
    QTest::newRow("colour by name") << base + "&chco=green" << "chco: bad colour 'green'";
    QTest::newRow("margins too wide") << base + "&chma=100,100,0,0" << "chma: margins leave no room";
    QTest::newRow("x labels one short") << base + "&chxt=x&chxl=0:|a|b|c"
                                        << "chxl: axis 0 has 3 labels for 4 data values";
    QTest::newRow("labels for a missing axis") << base + "&chxt=y&chxl=1:|a|b" << "chxl: no axis '1' in chxt";
    // "123:" after a label is taken as the start of a new axis's labels, and no axis 123 is
    // declared.
    QTest::newRow("label that reads as an axis marker") << base + "&chxt=x,y&chxl=0:|a|b|123:|c"
                                                        << "chxl: no axis '123' in chxt";
    QTest::newRow("labels without axes") << base + "&chxl=0:|a|b" << "chxl: no axes in chxt";
    QTest::newRow("range step zero") << base + "&chxt=y&chxr=0,1.30,1.60,0" << "chxr: axis 0: step out of range";
    QTest::newRow("bad drawing control") << base + "&chxt=y&chxs=0,000000,11,0,x"
                                         << "chxs: axis 0: drawing control";
    QTest::newRow("band past the axis") << base + "&chm=r,0000FF,0,0.8,1.2" << "chm: band ends must be fractions";
    QTest::newRow("vertical band") << base + "&chm=R,0000FF,0,0.1,0.2" << "chm: only horizontal range bands";
    QTest::newRow("title not UTF-8") << base + "&chtt=%FF" << "chtt: bad %-escape or not UTF-8";
    QTest::newRow("empty value") << base + "&chco=" << "chco: empty value";
}

// Only the start of the body has to match reason, so the service may add detail after it.
void TestServices::chartRejected()
{
    QFETCH(QString, query);
    QFETCH(QString, reason);
    const Fetched reply = fetch(webUrl(QStringLiteral("/chart?") + query), "POST");
    QCOMPARE(reply.status, 400);
    QVERIFY(reply.contentType.startsWith("text/plain"));
    QVERIFY2(QString::fromUtf8(reply.body).startsWith(reason), reply.body.constData());
}

void TestServices::chartWithBodyRejected()
{
    // The same parameters that would be accepted in the URL are refused when sent as the body.
    const Fetched reply = fetch(webUrl(QStringLiteral("/chart")), "POST", "cht=lc&chs=200x100&chd=t:1.00");
    QCOMPARE(reply.status, 400);
    QVERIFY(reply.body.contains("body must be empty"));
}

// The notice is served verbatim on the update path only while it is set; after clearNotice the
// same URL gives 404. Of the three install fetches, two use the key Source and one uses source,
// and installHits rises by 2. All three are still recorded as requests. requests() with no path
// lists this test's requests from its first fetch, which is the update request.
void TestServices::noticeServedAndInstallsCounted()
{
    const QByteArray notice = "3\nhttp://127.0.0.1/page\nNotice text\n";
    m_services.setNotice(notice);
    const QString update = webUrl(QStringLiteral("/downloads/tavrin-update.txt?source=Tavrin_OSX-v1.0.0.3528000000"));
    Fetched reply = fetch(update);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, notice);

    m_services.clearNotice();
    QCOMPARE(fetch(update).status, 404);

    const int before = m_services.installHits();
    const QString install = webUrl(QStringLiteral("/downloads/tavrin-install.txt?Source=Tavrin-OSX"));
    QCOMPARE(fetch(install).status, 200);
    QCOMPARE(fetch(install).status, 200);
    QCOMPARE(fetch(webUrl(QStringLiteral("/downloads/tavrin-install.txt?source=Tavrin-OSX"))).status, 200);
    QCOMPARE(m_services.installHits(), before + 2);

    // The project page must be served as HTML carrying its heading.
    reply = fetch(webUrl(QStringLiteral("/tavrin")));
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.contains("<h1>Tavrin</h1>"));

    const QList<StandInServices::Request> installs = m_services.requests("/downloads/tavrin-install.txt");
    QCOMPARE(installs.size(), 3);
    QCOMPARE(installs.at(0).method, QByteArray("GET"));
    QCOMPARE(installs.at(0).target, QByteArray("/downloads/tavrin-install.txt?Source=Tavrin-OSX"));
    QCOMPARE(m_services.requests().first().target,
             QByteArray("/downloads/tavrin-update.txt?source=Tavrin_OSX-v1.0.0.3528000000"));
}

// finance picks the path and method. failed is whether QNetworkReply reports an error, which it
// does for the 503 page even though the body still arrives.
void TestServices::scriptedReplies_data()
{
    QTest::addColumn<bool>("finance");
    QTest::addColumn<HttpReply>("scripted");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<bool>("failed");

    HttpReply redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "http://127.0.0.1:1/elsewhere"}};
    // The Location points at port 1, but manual redirects in fetch mean it is never followed.
    QTest::newRow("redirect") << false << redirect << 302 << QByteArray() << QByteArray("http://127.0.0.1:1/elsewhere")
                              << false;

    // A default HttpReply answers 200 with an empty body.
    HttpReply empty;
    QTest::newRow("empty body") << false << empty << 200 << QByteArray() << QByteArray() << false;

    HttpReply serverError;
    serverError.status = 503;
    serverError.body = "<html>\n<body>Service Unavailable</body>\n</html>\n";
    QTest::newRow("error page") << true << serverError << 503 << serverError.body << QByteArray() << true;

    // Without a length the reply simply ends where the connection closes.
    HttpReply cut;
    cut.body = "Date,Open,High,Low,Close,Volume,Adj Close\n2011-03-04,360.07,360.29,357.75,360.00,16188100,358.46\n";
    cut.sendContentLength = false;
    // 60 bytes is the 42-byte header line plus 18 bytes of the data row. Without a length, that
    // truncated body reads as a complete reply.
    cut.cutAfter = 60;
    QTest::newRow("cut-off CSV") << true << cut << 200 << cut.body.left(60) << QByteArray() << false;

    // With the whole length announced, the client sees the reply fail part-way.
    HttpReply cutAnnounced = cut;
    cutAnnounced.sendContentLength = true;
    QTest::newRow("cut-off CSV, length announced") << true << cutAnnounced << 200 << cut.body.left(60) << QByteArray()
                                                   << true;
}

void TestServices::scriptedReplies()
{
    QFETCH(bool, finance);
    QFETCH(HttpReply, scripted);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, location);
    QFETCH(bool, failed);

    const QByteArray path = finance ? "/table.csv" : "/chart";
    m_services.setOverride(path, scripted);
    // cht=lc alone would be rejected as "chs: missing", so a 302 or 200 here shows that the
    // override answered instead.
    const QString url = finance ? financeUrl(QStringLiteral("s=AAPL&a=01&b=01&c=2000&d=03&e=05&f=2011&g=d&ignore=.csv"))
                                : webUrl(QStringLiteral("/chart?cht=lc"));
    const Fetched reply = fetch(url, finance ? "GET" : "POST");
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body, body);
    QCOMPARE(reply.location, location);
    QCOMPARE(reply.error != QNetworkReply::NoError, failed);
    // Exactly one request on the overridden path shows the client neither followed the redirect
    // nor retried.
    QCOMPARE(m_services.requests(path).size(), 1);
}


QTEST_MAIN(TestServices)
#include "tst_services.moc"
