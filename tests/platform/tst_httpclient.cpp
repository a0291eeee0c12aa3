#include "HttpClient.h"
#include "StandInServices.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

class TestHttpClient : public QObject
{
    Q_OBJECT

    StandInServices m_services;

    QString webUrl(const QString &pathAndQuery) const
    {
        return QStringLiteral("http://") + m_services.chartHost() + pathAndQuery;
    }

    static QByteArray header(const HttpHeaders &headers, const QByteArray &name)
    {
        for (const auto &pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return pair.second;
        }
        return {};
    }

private slots:
    void initTestCase() { QVERIFY2(m_services.start(), qPrintable(m_services.errorString())); }
    void init()
    {
        m_services.clearOverrides();
        m_services.clearRequests();
    }

    void everyReplyIsAnEvent_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("ok") << 200 << QByteArray("Date,Open\n2011-03-04,1\n");
        QTest::newRow("not found") << 404 << QByteArray("<html>No such page</html>\n");
        QTest::newRow("server error") << 503 << QByteArray("busy");
        QTest::newRow("empty body") << 200 << QByteArray();
    }
    void everyReplyIsAnEvent()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpReply reply;
        reply.status = status;
        reply.headers = {{"X-Test", "yes"}};
        reply.body = body;
        m_services.setOverride("/page", reply);

        HttpClient client;
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        const QString url = webUrl(QStringLiteral("/page?x=1"));
        client.Get(url);
        QVERIFY(ended.wait(5000));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toString(), url);
        QCOMPARE(received.at(0).at(1).toInt(), status);
        QCOMPARE(header(received.at(0).at(2).value<HttpHeaders>(), "X-Test"), QByteArray("yes"));
        QCOMPARE(received.at(0).at(3).toByteArray(), body);
    }

    void redirectsAreNotFollowed()
    {
        HttpReply reply;
        reply.status = 302;
        reply.headers = {{"Location", webUrl(QStringLiteral("/elsewhere")).toLatin1()}};
        reply.body = "moved";
        m_services.setOverride("/old", reply);

        HttpClient client;
        QSignalSpy received(&client, &HttpClient::PageReceived);
        client.Get(webUrl(QStringLiteral("/old")));
        QVERIFY(received.wait(5000));
        QCOMPARE(received.at(0).at(1).toInt(), 302);
        QCOMPARE(received.at(0).at(3).toByteArray(), QByteArray("moved"));
        QVERIFY(m_services.requests("/elsewhere").isEmpty());
    }

    void postSendsAnEmptyBodyWithTheQueryInTheUrl()
    {
        HttpClient client;
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        client.Post(webUrl(QStringLiteral("/anything?cht=lc&chd=t:1.00,2.00&chxl=0:|a|b")));
        QVERIFY(ended.wait(5000));
        const auto requests = m_services.requests("/anything");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).method, QByteArray("POST"));
        QCOMPARE(requests.at(0).target, QByteArray("/anything?cht=lc&chd=t:1.00,2.00&chxl=0:%7Ca%7Cb"));
        QVERIFY(requests.at(0).body.isEmpty());
    }

    void noReplyMeansNoEvent()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();

        HttpClient client;
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        client.Get(QStringLiteral("http://127.0.0.1:%1/page").arg(port));
        QVERIFY(ended.wait(5000));
        QCOMPARE(received.count(), 0);
    }

    void aNewRequestCancelsTheUnansweredOne()
    {
        // A server that accepts and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        HttpReply reply;
        reply.body = "second";
        m_services.setOverride("/second", reply);

        HttpClient client;
        QSignalSpy received(&client, &HttpClient::PageReceived);
        client.Get(QStringLiteral("http://127.0.0.1:%1/first").arg(silent.serverPort()));
        QVERIFY(silent.waitForNewConnection(5000));
        client.Get(webUrl(QStringLiteral("/second")));
        QVERIFY(received.wait(5000));
        QTest::qWait(100);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(3).toByteArray(), QByteArray("second"));
    }

    void httpsVerifiesTheServer()
    {
        const QString url = QStringLiteral("https://") + m_services.financeHost()
                            + QStringLiteral("/table.csv?s=AAPL&a=01&b=01&c=2000&d=02&e=01&f=2000&g=d&ignore=.csv");
        {
            HttpsClient trusting;
            QVERIFY(trusting.addExtraCaFile(QStringLiteral(TAVRIN_SERVICES_CA_FILE)));
            QSignalSpy received(&trusting, &HttpClient::PageReceived);
            trusting.Get(url);
            QVERIFY(received.wait(10000));
            QCOMPARE(received.at(0).at(1).toInt(), 200);
            QVERIFY(received.at(0).at(3).toByteArray().startsWith("Date,Open,High,Low,Close,Volume,Adj Close\n"));
        }
        {
            HttpsClient untrusting;
            QSignalSpy received(&untrusting, &HttpClient::PageReceived);
            QSignalSpy ended(&untrusting, &HttpClient::RequestEnded);
            untrusting.Get(url);
            QVERIFY(ended.wait(10000));
            QCOMPARE(received.count(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
