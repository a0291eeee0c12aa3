#include "HttpClient.h"
#include "StandInServices.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

#include <unistd.h>

namespace {

// The process's resident memory now, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// A loopback server, on a thread of its own, whose one reply is a 200 with a
// body that does not end: it writes as fast as the client's side takes it
// until the client hangs up, or until it has sent ownEnd bytes or ownTimeMs
// have passed, whichever comes first. Optionally it announces a
// Content-Length and sends no body at all. On every write it samples the
// process's resident memory, also while the test's own thread is stalled.
class EndlessServer : public QObject
{
public:
    qint64 ownEnd = 256 * 1024 * 1024;
    int ownTimeMs = 20000;
    qint64 announcedLength = -1; // sent as Content-Length when not -1
    bool sendBody = true;

    ~EndlessServer() override
    {
        // The server and its sockets go on their own thread.
        if (m_thread.isRunning())
            QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        else
            delete m_server;
        m_thread.quit();
        m_thread.wait();
    }

    // Set the options first.
    bool start()
    {
        m_server = new QTcpServer;
        if (!m_server->listen(QHostAddress::LocalHost))
            return false;
        m_port = m_server->serverPort();
        connect(m_server, &QTcpServer::pendingConnectionAvailable, m_server, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
        m_server->moveToThread(&m_thread);
        m_thread.start();
        return true;
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/endless").arg(m_port); }

    bool done() const { return m_done; }
    // The client closed the connection before the server's own end.
    bool hungUpOn() const { return m_hungUpOn; }
    qint64 bodySent() const { return m_sent; }
    qint64 peakResident() const { return m_peakResident; }

private:
    // On the server's thread from here on.
    void serve(QTcpSocket *socket)
    {
        sample();
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, socket, [this, socket, head] {
            if (head->endsWith("\r\n\r\n"))
                return;
            *head += socket->readAll();
            if (!head->endsWith("\r\n\r\n"))
                return;
            QByteArray out = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n";
            if (announcedLength >= 0)
                out += "Content-Length: " + QByteArray::number(announcedLength) + "\r\n";
            socket->write(out + "\r\n");
            writeMore(socket);
        });
        connect(socket, &QIODevice::bytesWritten, socket, [this, socket] { writeMore(socket); });
        connect(socket, &QAbstractSocket::errorOccurred, socket, [this, socket] { finish(socket, true); });
        connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] { finish(socket, true); });
        QTimer::singleShot(ownTimeMs, socket, [this, socket] { finish(socket, false); });
    }

    void writeMore(QTcpSocket *socket)
    {
        sample();
        if (m_done || !sendBody || socket->bytesToWrite() > 0)
            return;
        if (m_sent >= ownEnd) {
            finish(socket, false);
            return;
        }
        static const QByteArray chunk(64 * 1024, 'x');
        socket->write(chunk);
        m_sent += chunk.size();
    }

    void finish(QTcpSocket *socket, bool byClient)
    {
        if (m_done)
            return;
        m_hungUpOn = byClient;
        m_done = true;
        socket->disconnect();
        if (byClient) {
            socket->abort();
            socket->deleteLater();
        } else {
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
        }
    }

    void sample() { m_peakResident = std::max<qint64>(m_peakResident, residentBytes()); }

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_hungUpOn{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<qint64> m_peakResident{0};
};

} // namespace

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

    void aReplyUpToTheLimitArrives_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sendLength");
        QTest::addColumn<bool>("arrives");
        // Over several read chunks, so the body comes in pieces.
        const qint64 limit = 300000;
        QTest::newRow("one byte under") << limit - 1 << true << true;
        QTest::newRow("at the limit") << limit << true << true;
        QTest::newRow("one byte over") << limit + 1 << true << false;
        QTest::newRow("at the limit, no length") << limit << false << true;
        QTest::newRow("one byte over, no length") << limit + 1 << false << false;
    }
    void aReplyUpToTheLimitArrives()
    {
        const qint64 limit = 300000;
        QFETCH(qint64, size);
        QFETCH(bool, sendLength);
        QFETCH(bool, arrives);
        HttpReply reply;
        reply.body = QByteArray(size, 'a');
        reply.body[size - 1] = 'z';
        reply.sendContentLength = sendLength;
        m_services.setOverride("/big", reply);

        HttpClient client;
        client.setReplyLimit(limit);
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy tooLarge(&client, &HttpClient::ReplyTooLarge);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        const QString url = webUrl(QStringLiteral("/big"));
        client.Get(url);
        QVERIFY(ended.wait(10000));
        QTest::qWait(50);
        QCOMPARE(ended.count(), 1);
        if (arrives) {
            QCOMPARE(received.count(), 1);
            QCOMPARE(received.at(0).at(3).toByteArray(), reply.body);
            QCOMPARE(tooLarge.count(), 0);
        } else {
            QCOMPARE(received.count(), 0);
            QCOMPARE(tooLarge.count(), 1);
            QCOMPARE(tooLarge.at(0).at(0).toString(), url);
            QCOMPARE(tooLarge.at(0).at(1).toLongLong(), limit);
        }
    }

    void aPackedBodyArrivesAsSent()
    {
        // 32 MB of zeros packed into a few tens of KB: the client asks for
        // bodies as they are, so it neither unpacks one nor stalls on it.
        HttpReply reply;
        reply.headers = {{"Content-Encoding", "deflate"}};
        reply.body = qCompress(QByteArray(32 * 1024 * 1024, '\0'), 9).mid(4); // without qCompress's length
        m_services.setOverride("/packed", reply);

        HttpClient client;
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        client.Get(webUrl(QStringLiteral("/packed")));
        QVERIFY(ended.wait(5000));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(3).toByteArray(), reply.body);
    }

    void anEndlessReplyIsCutAtTheLimit_data()
    {
        QTest::addColumn<int>("stallMs");
        QTest::newRow("client keeps up") << 0;
        // The client's thread is busy while Qt's network thread reads on:
        // only a bounded read buffer keeps it from taking all it is sent.
        QTest::newRow("client stalls for a second") << 1000;
    }
    void anEndlessReplyIsCutAtTheLimit()
    {
        QFETCH(int, stallMs);
        // A first request loads what the network code loads once, so that it
        // does not count as the reply's memory.
        HttpClient client;
        client.setReplyLimit(1024 * 1024);
        QSignalSpy warmedUp(&client, &HttpClient::RequestEnded);
        client.Get(webUrl(QStringLiteral("/tavrin")));
        QVERIFY(warmedUp.wait(5000));

        EndlessServer server;
        QVERIFY(server.start());
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy tooLarge(&client, &HttpClient::ReplyTooLarge);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        const qint64 before = residentBytes();
        client.Get(server.url());
        if (stallMs > 0) {
            QThread::msleep(stallMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() > 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(server.done(), 5000);
        // The server offered 256 MB. The client hung up on it, and the
        // process grew by little more than the limit.
        const qint64 grown = std::max(server.peakResident(), residentBytes()) - before;
        QVERIFY2(server.hungUpOn(), QByteArray::number(server.bodySent()).constData());
        QVERIFY2(grown < 32 * 1024 * 1024, QByteArray::number(grown).constData());
        QCOMPARE(received.count(), 0);
        QCOMPARE(tooLarge.count(), 1);
        QCOMPARE(tooLarge.at(0).at(1).toLongLong(), 1024 * 1024);
        QCOMPARE(ended.count(), 1);
    }

    void anAnnouncedLengthOverTheLimitIsRefusedAtOnce()
    {
        EndlessServer server;
        server.announcedLength = HttpClient::DefaultReplyLimit + 1;
        server.sendBody = false;
        server.ownTimeMs = 3000;
        QVERIFY(server.start());
        HttpClient client;
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy tooLarge(&client, &HttpClient::ReplyTooLarge);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        client.Get(server.url());
        QVERIFY(ended.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(server.done(), 5000);
        // A client with no limit of its own hung up on the headers alone,
        // before the server gave up.
        QVERIFY(server.hungUpOn());
        QCOMPARE(received.count(), 0);
        QCOMPARE(tooLarge.count(), 1);
        QCOMPARE(tooLarge.at(0).at(1).toLongLong(), HttpClient::DefaultReplyLimit);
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
