// The whole road from Graph to two charts, in-process against the loopback
// stand-in services.

#include "App.h"
#include "Canvas.h"
#include "Code.h"
#include "Fdi.h"
#include "Main.h"
#include "Program.h"
#include "ScriptedServer.h"
#include "ServiceHosts.h"
#include "StandInServices.h"
#include "TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// Lets HttpReply be used as a column type in the data-driven tests below.
Q_DECLARE_METATYPE(HttpReply)

class TestRoad : public QObject
{
    Q_OBJECT

    StandInServices m_services;
    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<RecordingDesktop> m_desktop;
    // Taken in init from the window that Event_Open shows. Tests that make more windows still
    // treat this one as the main one.
    Main *m_window = nullptr;

    // This is the status from pressing Graph until the price reply is handled. A test that ends
    // with it still showing proves the reply never got past fetching.
    QString fetchingText(const QString &symbol) const
    {
        return QStringLiteral("Fetching data from Yahoo! Finance for ") + symbol + QStringLiteral("...");
    }

    QString status() const { return m_window->stStatus()->text(); }

    // Presses Graph and waits until the price-history reply has been handled.
    void graph(const QString &symbol)
    {
        // The spy is made before the click so a fast reply can't be missed. The status check right
        // after the click shows the fetching text is set before any reply arrives.
        QSignalSpy received(m_window->FetchYahooData(), &HttpClient::PageReceived);
        m_window->efSymbol()->setText(symbol);
        m_window->pbGraph()->click();
        QCOMPARE(status(), fetchingText(symbol));
        // Waits for PageReceived only, so the chart requests that follow may still be in flight
        // when this returns.
        QVERIFY(received.wait(10000));
    }

    // Until both chart replies of the road are in, so that none lands after
    // a later Graph has cleared the canvases.
    void waitForBothCharts()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->cvPrice()->backdrop().isNull()
                                     && !m_window->cvFractal()->backdrop().isNull(),
                                 10000);
    }

    // Sets only the status and body, so the headers, length sending and cut point keep their
    // defaults.
    static HttpReply replyOf(int status, const QByteArray &body)
    {
        HttpReply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }

    bool tempFileLeft(const QString &name) const
    {
        return QFile::exists(m_home->productFolder() + QLatin1Char('/') + name);
    }

private slots:
    void initTestCase()
    {
        // The services are started once for the whole run. Each host the program uses is pointed
        // at them, and the finance client trusts their CA file.
        QVERIFY2(m_services.start(), qPrintable(m_services.errorString()));
        Hosts().finance = m_services.financeHost();
        Hosts().chart = m_services.chartHost();
        Hosts().maker = m_services.makerHost();
        Hosts().financeCaFile = QStringLiteral(TAVRIN_SERVICES_CA_FILE);
        // Today is fixed so the requested date range is the same on every run, and the end fields
        // expected in graphShowsBothCharts follow from it.
        Main::Today = [] { return QDate(2011, 3, 5); };
    }

    void init()
    {
        m_home = std::make_unique<TempDataHome>();
        m_desktop = std::make_unique<RecordingDesktop>();
        // Overrides and recorded requests are cleared so each test sees only its own traffic.
        // Startup then Event_Open run as at program start and must leave a visible default window
        // with N of 30.
        m_services.clearOverrides();
        m_services.clearRequests();
        Program::Startup();
        App::instance()->Event_Open();
        m_window = Main::DefaultInstance();
        QVERIFY(m_window->isVisible());
        QCOMPARE(Code::N, 30);
    }

    void cleanup()
    {
        ResetProgramState();
        m_desktop.reset();
        m_home.reset();
    }

    void graphShowsBothCharts()
    {
        graph(QStringLiteral("AAPL"));
        // The whole query is compared, dates and interval letter included.
        QCOMPARE(m_services.requests("/table.csv").at(0).target,
                 QByteArray("/table.csv?s=AAPL&a=01&b=01&c=2000&d=03&e=05&f=2011&g=d&ignore=.csv"));
        // The series runs oldest first, so its first date is the start of the range and its last
        // is the newest row.
        QCOMPARE(m_window->DateArray.first(), QStringLiteral("2000-02-01"));
        QCOMPARE(m_window->DateArray.last(), QStringLiteral("2011-04-05"));
        QCOMPARE(int(m_window->PriceArray.size()), int(m_window->DateArray.size()));
        QVERIFY(m_window->YahooData);
        QVERIFY(!m_window->SparseData);
        // The FDI is recomputed here with the same N of 30, so any difference between Main's
        // series and ComputeFdi shows.
        QCOMPARE(m_window->FDIArray, ComputeFdi(m_window->PriceArray, 30));
        QCOMPARE(status(), Main::signalExplanation());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->cvPrice()->backdrop().isNull()
                                     && !m_window->cvFractal()->backdrop().isNull(),
                                 10000);
        QCOMPARE(m_window->cvPrice()->backdrop().size(), QSize(500, 250));
        QCOMPARE(m_window->cvFractal()->backdrop().size(), QSize(500, 150));
        QVERIFY(m_desktop->events.isEmpty());
        QVERIFY(!tempFileLeft(QStringLiteral("temp.txt")));
        QVERIFY(!tempFileLeft(QStringLiteral("temp.png")));
        // The chart service accepted both requests as well formed.
        const auto charts = m_services.requests("/chart");
        QCOMPARE(charts.size(), 2);
        // The two chart requests may arrive in either order, so the price request is found by its
        // 500x250 size.
        const int price = charts.at(0).target.contains("chs=500x250") ? 0 : 1;
        QVERIFY(charts.at(price).target.contains("chtt=AAPL&"));
        QVERIFY(charts.at(1 - price).target.contains("chs=500x150"));
    }

    void intervalsAndReturnKey_data()
    {
        // Each radio button maps to the interval letter the request must carry between ampersands.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("letter");
        QTest::newRow("daily") << "rbDaily" << QByteArray("g=d");
        QTest::newRow("weekly") << "rbWeekly" << QByteArray("g=w");
        QTest::newRow("monthly") << "rbMonthly" << QByteArray("g=m");
    }
    void intervalsAndReturnKey()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, letter);
        m_window->findChild<QRadioButton *>(button)->setChecked(true);
        m_window->efSymbol()->setText(QStringLiteral("SPY"));
        QSignalSpy received(m_window->FetchYahooData(), &HttpClient::PageReceived);
        // Return in the symbol field starts a fetch just as the Graph button does.
        QTest::keyClick(m_window->efSymbol(), Qt::Key_Return);
        QVERIFY(received.wait(10000));
        const QByteArray target = m_services.requests("/table.csv").at(0).target;
        QVERIFY2(target.contains("&" + letter + "&"), target.constData());
        // The series is long enough that the fractal chart is requested and can be waited for
        // below.
        QVERIFY(m_window->PriceArray.size() > 51);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->cvFractal()->backdrop().isNull(), 10000);
        QVERIFY(m_desktop->alerts.isEmpty());
    }

    void aReplyThatIsNoCsv_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // These three replies hold no data rows: an error page, an empty body and a header line
        // alone. Each must bring one beep and the retrieve alert.
        QTest::newRow("error page") << 404 << QByteArray("<html>\n<body>Sorry, the page was not found.</body>\n</html>\n");
        QTest::newRow("empty body") << 200 << QByteArray();
        QTest::newRow("header only") << 200 << QByteArray("Date,Open,High,Low,Close,Volume,Adj Close\n");
    }
    void aReplyThatIsNoCsv()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_services.setOverride("/table.csv", replyOf(status, body));
        graph(QStringLiteral("XYZ"));
        QCOMPARE(m_desktop->events,
                 (QStringList{QStringLiteral("beep"),
                              QStringLiteral("alert:Couldn't retrieve data for XYZ. Please check symbol on Yahoo Finance.")}));
        QVERIFY(m_window->DateArray.isEmpty());
        QVERIFY(m_window->PriceArray.empty());
        QVERIFY(m_window->FDIArray.empty());
        QCOMPARE(this->status(), QStringLiteral("There may not be enough data to plot the FDI."));
        // A short wait gives any wrongly sent chart request time to reach the services before the
        // check that none came.
        QTest::qWait(100);
        QVERIFY(m_services.requests("/chart").isEmpty());
        QVERIFY(!tempFileLeft(QStringLiteral("temp.txt")));
    }

    void aCutOffReplyKeepsTheRowsBeforeTheCut()
    {
        const QByteArray csv = readFixture(QStringLiteral("AAPL.csv"));
        // Cut in the middle of the 101st row.
        int cut = 0;
        // After pass k, cut is the offset just past the k-th newline. The 101 passes skip the
        // header and 100 data rows, and the 12 extra bytes reach into the next row, so 100 whole
        // rows survive and one beep marks the broken one.
        for (int line = 0; line < 101; ++line)
            cut = int(csv.indexOf('\n', cut)) + 1;
        HttpReply reply = replyOf(200, csv.left(cut + 12));
        m_services.setOverride("/table.csv", reply);
        graph(QStringLiteral("AAPL"));
        QCOMPARE(m_desktop->beeps, 1);
        QCOMPARE(m_window->DateArray.size(), 100);
        QCOMPARE(m_window->DateArray.last(), QStringLiteral("2012-09-12")); // newest row of the file
        QCOMPARE(m_window->FDIArray.size(), size_t(100));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->cvPrice()->backdrop().isNull(), 10000);
    }

    void anExtraBlankLineBringsTheAlert()
    {
        // Even with a trailing blank line, a full year of 252 rows is kept whole, with one beep.
        m_services.setOverride("/table.csv",
                               replyOf(200, readFixture(QStringLiteral("SPY-2010-trailing-blank-line.csv"))));
        graph(QStringLiteral("SPY"));
        QCOMPARE(m_desktop->beeps, 1);
        QCOMPARE(m_window->DateArray.size(), 252);
        QCOMPARE(m_window->DateArray.first(), QStringLiteral("2010-01-04"));
    }

    void aRedirectIsParsedAsTheReply()
    {
        // The 302 is not followed: its Moved body is parsed as the price history, yields no rows
        // and brings the one alert.
        HttpReply reply = replyOf(302, "Moved\n");
        reply.headers = {{"Location", "https://elsewhere.test/table.csv"}};
        m_services.setOverride("/table.csv", reply);
        graph(QStringLiteral("AAPL"));
        QCOMPARE(m_desktop->alerts.size(), 1);
        QVERIFY(m_window->PriceArray.empty());
    }

    void noReplyChangesNothing()
    {
        graph(QStringLiteral("AAPL"));
        const auto prices = m_window->PriceArray;
        waitForBothCharts();

        // A port that was listened on and then closed refuses the connection. RequestEnded fires
        // without a reply, the status stays on fetching and the earlier prices remain, while the
        // press has already cleared both canvases.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString saved = Hosts().finance;
        Hosts().finance = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        QSignalSpy ended(m_window->FetchYahooData(), &HttpClient::RequestEnded);
        m_window->pbGraph()->click();
        QVERIFY(ended.wait(10000));
        Hosts().finance = saved;
        QCOMPARE(status(), fetchingText(QStringLiteral("AAPL")));
        QCOMPARE(m_window->PriceArray, prices);
        QVERIFY(m_window->cvPrice()->backdrop().isNull());
        QVERIFY(m_window->cvFractal()->backdrop().isNull());
        QCOMPARE(m_desktop->alerts.size(), 0);
    }

    void aDroppedPriceHistoryChangesNothing_data()
    {
        QTest::addColumn<HttpReply>("reply");
        QTest::addColumn<QStringList>("events");

        // Without a length, so that the body's own bytes pass the limit.
        HttpReply tooLong = replyOf(200, QByteArray(16 * 1024 * 1024 + 1, '7'));
        tooLong.sendContentLength = false;
        QTest::newRow("body over its limit")
            << tooLong
            << QStringList{QStringLiteral("alert:The reply from Yahoo! Finance was larger than 16 MB and was dropped.")};

        HttpReply manyHeaders = replyOf(200, readFixture(QStringLiteral("AAPL.csv")));
        // A hundred padding headers on top of whatever the reply already carries exceed the
        // 100-line limit.
        for (int i = 0; i < 100; ++i)
            manyHeaders.headers.append({"X-Pad-" + QByteArray::number(i), "p"});
        QTest::newRow("headers over their limits")
            << manyHeaders
            << QStringList{QStringLiteral("alert:The reply from Yahoo! Finance had headers over 8 KB a line, 100 lines or "
                                          "64 KB in all, and was dropped.")};

        // A broken transfer is no reply: not even its whole rows are charted.
        HttpReply cutShort = replyOf(200, readFixture(QStringLiteral("AAPL.csv")));
        // Only half the body is sent, so the transfer ends short of its announced length.
        cutShort.cutAfter = cutShort.body.size() / 2;
        // This row expects an empty event list: no alert and no beep.
        QTest::newRow("cut short of its length") << cutShort << QStringList();
    }
    void aDroppedPriceHistoryChangesNothing()
    {
        QFETCH(HttpReply, reply);
        QFETCH(QStringList, events);
        // A first good Graph gives a series to compare against. The second press, meeting the
        // dropped reply, must leave the dates and prices as they were, while both canvases are
        // cleared and no chart is requested.
        graph(QStringLiteral("AAPL"));
        waitForBothCharts();
        const QStringList dates = m_window->DateArray;
        const auto prices = m_window->PriceArray;

        m_services.setOverride("/table.csv", reply);
        m_services.clearRequests();
        QSignalSpy ended(m_window->FetchYahooData(), &HttpClient::RequestEnded);
        m_window->pbGraph()->click();
        // The timeout is longer than elsewhere because the largest row sends over 16 MB.
        QVERIFY(ended.wait(20000));
        QCOMPARE(m_desktop->events, events);
        QCOMPARE(status(), fetchingText(QStringLiteral("AAPL")));
        QCOMPARE(m_window->DateArray, dates);
        QCOMPARE(m_window->PriceArray, prices);
        QVERIFY(m_window->cvPrice()->backdrop().isNull());
        QVERIFY(m_window->cvFractal()->backdrop().isNull());
        QTest::qWait(100);
        QVERIFY(m_services.requests("/chart").isEmpty());
        QVERIFY(!tempFileLeft(QStringLiteral("temp.txt")));
    }

    void droppedChartImagesBringAnAlert_data()
    {
        // Both chart clients meet the same override, so each drops its reply and raises its own
        // alert, giving two identical alerts per row.
        QTest::addColumn<HttpReply>("reply");
        QTest::addColumn<QString>("alert");
        // With its length announced: each chart client refuses it on the headers.
        QTest::newRow("body over its limit")
            << replyOf(200, QByteArray(2 * 1024 * 1024 + 1, 'p'))
            << QStringLiteral("The reply from the Google Chart API was larger than 2 MB and was dropped.");
        HttpReply longHeader = replyOf(200, "png");
        // The header's value alone is 8 KB, so with its name the line is over the 8 KB line limit.
        longHeader.headers = {{"X-Long", QByteArray(8 * 1024, 'h')}};
        QTest::newRow("a header line over its limit")
            << longHeader
            << QStringLiteral("The reply from the Google Chart API had headers over 8 KB a line, 100 lines or 64 KB in "
                              "all, and was dropped.");
    }
    void droppedChartImagesBringAnAlert()
    {
        QFETCH(HttpReply, reply);
        QFETCH(QString, alert);
        m_services.setOverride("/chart", reply);
        QSignalSpy priceEnded(m_window->FetchPriceChart(), &HttpClient::RequestEnded);
        QSignalSpy fractalEnded(m_window->FetchFractalChart(), &HttpClient::RequestEnded);
        graph(QStringLiteral("AAPL"));
        // Both clients must have ended before the events are compared, since they run
        // independently of each other.
        QTRY_VERIFY_WITH_TIMEOUT(priceEnded.count() == 1 && fractalEnded.count() == 1, 10000);
        QCOMPARE(m_desktop->events, (QStringList{QStringLiteral("alert:") + alert, QStringLiteral("alert:") + alert}));
        QCOMPARE(status(), Main::signalExplanation());
        QVERIFY(m_window->PriceArray.size() > 51);
        QVERIFY(m_window->cvPrice()->backdrop().isNull());
        QVERIFY(m_window->cvFractal()->backdrop().isNull());
        QVERIFY(!tempFileLeft(QStringLiteral("temp.png")));
    }

    void aFloodsAlertCanBeDismissedAndGraphPressedAgain()
    {
        // A price host whose status line never ends, sending on while the
        // alert is up. What runs inside the alert's event loop differs from
        // one round to the next, so several rounds are tried.
        ScriptedServer flood;
        flood.prefix = "HTTP/1.0 200 ";
        // After the prefix, 64 KB blocks of 'a' keep coming and the connection is held open, so
        // the status line never ends.
        flood.repeat = QByteArray(64 * 1024, 'a');
        flood.ending = Ending::Hold;
        flood.certFile = QStringLiteral(TAVRIN_SERVICES_CERT_FILE);
        flood.keyFile = QStringLiteral(TAVRIN_SERVICES_KEY_FILE);
        QVERIFY(flood.start());
        const QString alert = QStringLiteral(
            "The reply from Yahoo! Finance had headers over 8 KB a line, 100 lines or 64 KB in all, and was dropped.");
        // Each alert stays up for 100 ms, long enough for more flood data to arrive while it is
        // shown.
        m_desktop->alertUpMs = 100;
        for (int round = 1; round <= 10; ++round) {
            Hosts().finance = QStringLiteral("127.0.0.1:%1").arg(flood.port());
            QSignalSpy ended(m_window->FetchYahooData(), &HttpClient::RequestEnded);
            m_window->pbGraph()->click();
            const bool floodEnded = ended.wait(10000);
            // The wait's result is kept and the host restored before QVERIFY, so a timeout can't
            // leave later rounds and tests talking to the flood.
            Hosts().finance = m_services.financeHost();
            QVERIFY(floodEnded);
            // Alerts accumulate across rounds, so round n expects n copies of the same alert.
            QCOMPARE(m_desktop->alerts, QStringList(round, alert));
            QTRY_VERIFY_WITH_TIMEOUT(flood.done(), 5000);
            // The client must hang up on the flood rather than wait for it to end.
            QVERIFY(flood.hungUpOn());
        }

        m_desktop->alerts.clear();
        // After ten rounds, a normal Graph against the services must still chart both series with
        // no alert.
        graph(QStringLiteral("AAPL"));
        waitForBothCharts();
        QCOMPARE(status(), Main::signalExplanation());
        QVERIFY(m_desktop->alerts.isEmpty());
    }

    void anUntrustedServerIsNotHeard()
    {
        // A window whose client does not trust the stand-in's CA.
        Hosts().financeCaFile.clear();
        // The CA file is cleared only around the constructor, so this one window's client doesn't
        // trust the services' CA while later windows are unaffected.
        auto *window = new Main();
        Hosts().financeCaFile = QStringLiteral(TAVRIN_SERVICES_CA_FILE);
        window->show();
        QSignalSpy received(window->FetchYahooData(), &HttpClient::PageReceived);
        QSignalSpy ended(window->FetchYahooData(), &HttpClient::RequestEnded);
        window->pbGraph()->click();
        QVERIFY(ended.wait(10000));
        // The failed handshake ends the request without a reply, so nothing is parsed and the
        // status stays on fetching.
        QCOMPARE(received.count(), 0);
        QVERIFY(window->PriceArray.empty());
        QCOMPARE(window->stStatus()->text(), fetchingText(QStringLiteral("AAPL")));
    }

    void aMissingProductFolder()
    {
        // With the product folder gone, temp.txt can't be created. The result is one beep and the
        // create-file alert, and the status never leaves fetching.
        QVERIFY(QDir(m_home->productFolder()).removeRecursively());
        graph(QStringLiteral("AAPL"));
        QCOMPARE(m_desktop->events,
                 (QStringList{QStringLiteral("beep"),
                              QStringLiteral("alert:Couldn't create temporary data file in application data folder.")}));
        QCOMPARE(status(), fetchingText(QStringLiteral("AAPL")));
        QVERIFY(m_window->PriceArray.empty());
    }

    void aSymbolCannotChangeTheRequest()
    {
        // The symbol holds &, = and #, which would start a new field or a fragment if sent as they
        // are.
        graph(QStringLiteral("A&G=W#X"));
        const QByteArray target = m_services.requests("/table.csv").at(0).target;
        // They arrive percent-encoded, and the query still ends with the daily interval, so the
        // symbol added no field of its own.
        QVERIFY2(target.startsWith("/table.csv?s=A%26G%3DW%23X&a=01&"), target.constData());
        QVERIFY(target.endsWith("&g=d&ignore=.csv"));
        // The stand-in knows no such symbol: its error page brings the alert.
        QCOMPARE(m_desktop->alerts,
                 QStringList{QStringLiteral("Couldn't retrieve data for A&G=W#X. Please check symbol on Yahoo Finance.")});
    }

    void aSavedSeriesReopensAndIsChartedAgain()
    {
        graph(QStringLiteral("AAPL"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->cvPrice()->backdrop().isNull()
                                     && !m_window->cvFractal()->backdrop().isNull(),
                                 10000);
        QTemporaryDir dir;
        // The name has a space and two dots, and the chart title later becomes My+Data, with both
        // dotted parts dropped.
        const QString path = dir.filePath(QStringLiteral("My Data.2009.txt"));
        // The recording desktop answers the next save dialog with this path, and openAnswers below
        // does the same for the open dialog.
        m_desktop->saveAnswers.enqueue(path);
        QVERIFY(m_window->mSaveData_Action());

        auto *other = new Main();
        other->show();
        other->activateWindow();
        // N is changed after saving, which shows the reopened FDI is computed fresh with 20 rather
        // than read from the file.
        Code::N = 20;
        m_services.clearRequests();
        m_desktop->openAnswers.enqueue(path);
        QVERIFY(other->mOpenData_Action());
        QCOMPARE(other->DateArray, m_window->DateArray);
        QCOMPARE(other->PriceArray, m_window->PriceArray);
        QCOMPARE(other->FDIArray, ComputeFdi(other->PriceArray, 20));
        // A series read from a file is not marked as fetched data.
        QVERIFY(!other->YahooData);
        QCOMPARE(other->stStatus()->text(), Main::signalExplanation());
        QTRY_VERIFY_WITH_TIMEOUT(!other->cvPrice()->backdrop().isNull() && !other->cvFractal()->backdrop().isNull(),
                                 10000);
        // The price chart's title comes from the file name. (The two requests
        // go out on two connections, so the service may see them in either order.)
        const auto charts = m_services.requests("/chart");
        QCOMPARE(charts.size(), 2);
        const int price = charts.at(0).target.contains("chs=500x250") ? 0 : 1;
        QVERIFY(charts.at(price).target.contains("chtt=My+Data&"));
        QVERIFY(charts.at(1 - price).target.contains("chs=500x150"));
        QVERIFY(m_desktop->alerts.isEmpty());
    }

    void aReopenedSeriesSendsTheRoadsRequests()
    {
        // With the same N, the file's series gives the same two chart
        // requests as the reply it was saved from, but for the title.
        const auto chartRequests = [this] {
            QMap<QByteArray, QByteArray> bySize;
            for (const auto &request : m_services.requests("/chart"))
                bySize.insert(request.target.contains("chs=500x250") ? "price" : "fdi", request.target);
            return bySize;
        };
        graph(QStringLiteral("AAPL"));
        // Waits on the request count rather than the backdrops, so both chart requests are
        // recorded before they are taken.
        QTRY_COMPARE_WITH_TIMEOUT(m_services.requests("/chart").size(), 2, 10000);
        const auto road = chartRequests();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("AAPL.txt"));
        m_desktop->saveAnswers.enqueue(path);
        QVERIFY(m_window->mSaveData_Action());

        m_services.clearRequests();
        m_desktop->openAnswers.enqueue(path);
        QVERIFY(m_window->mOpenData_Action());
        QTRY_COMPARE_WITH_TIMEOUT(m_services.requests("/chart").size(), 2, 10000);
        const auto reopened = chartRequests();
        // The file is named AAPL.txt, so with the same window and N even the price title matches
        // the original request.
        QCOMPARE(reopened.value("fdi"), road.value("fdi"));
        QCOMPARE(reopened.value("price"), road.value("price"));
        // The span's own values only: no leading zero of the series' start.
        QVERIFY(!road.value("fdi").contains("&chd=t:0.00,"));
        QVERIFY(m_desktop->alerts.isEmpty());
    }

    void twoWindowsEachGetTheirOwnCharts()
    {
        // Two windows fetch at once. Each must end with its own two backdrops and a different
        // price series, so every reply reaches the window that asked for it.
        auto *second = new Main();
        second->show();
        second->efSymbol()->setText(QStringLiteral("MSFT"));
        m_window->efSymbol()->setText(QStringLiteral("SPY"));
        m_window->pbGraph()->click();
        second->pbGraph()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->cvFractal()->backdrop().isNull() && !m_window->cvPrice()->backdrop().isNull()
                                     && !second->cvFractal()->backdrop().isNull()
                                     && !second->cvPrice()->backdrop().isNull(),
                                 15000);
        QVERIFY(m_window->PriceArray != second->PriceArray);
        QVERIFY(m_desktop->alerts.isEmpty());
        QVERIFY(!tempFileLeft(QStringLiteral("temp.png")));
    }
};

QTEST_MAIN(TestRoad)
#include "tst_road.moc"
