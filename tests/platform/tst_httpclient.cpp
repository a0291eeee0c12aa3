#include "HttpClient.h"
#include "ScriptedServer.h"
#include "StandInServices.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

// The order matters: hostileReplies indexes its table of certificate and key files with the enum's
// value.
enum class Cert { StandIn, Untrusted, OtherHost };
// What a client makes of a reply.
enum class Outcome { Delivered, HeadersDropped, NoReply };

// A 200 reply "ok" after the given status line and header lines.
QByteArray okReply(const QByteArray &statusLine, const QList<QByteArray> &headerLines = {})
{
    // Content-Length 2 matches the body ok appended last, so the reply is whole without waiting
    // for a close.
    QByteArray reply = statusLine + "\r\nContent-Length: 2\r\n";
    for (const QByteArray &line : headerLines)
        reply += line + "\r\n";
    return reply + "\r\nok";
}

QByteArray statusLineOf(qsizetype length)
{
    // HTTP/1.0 200 plus its trailing space is 13 bytes, so the line without its CR LF is exactly
    // length bytes: length 20 gives 7 R's.
    return "HTTP/1.0 200 " + QByteArray(length - 13, 'R');
}

QByteArray headerLineOf(qsizetype length)
{
    // X-Long: with its space is 8 bytes, so the line is length bytes long before its CR LF.
    return "X-Long: " + QByteArray(length - 8, 'a');
}

QList<QByteArray> headerLines(int count)
{
    QList<QByteArray> lines;
    // Numbered names keep every line distinct: X-Pad-0: p, X-Pad-1: p and so on.
    for (int i = 0; i < count; ++i)
        lines << "X-Pad-" + QByteArray::number(i) + ": p";
    return lines;
}

// Header lines that make okReply's header block, status line "HTTP/1.0 200
// OK" and empty line included, exactly size bytes long.
QList<QByteArray> fillingTo(qsizetype size)
{
    QList<QByteArray> lines;
    // HTTP/1.0 200 OK with CR LF is 17 bytes, Content-Length: 2 with CR LF is 19, and the empty
    // line is 2.
    qsizetype left = size - 38; // the status line, Content-Length and the empty line
    while (left > 0) {
        // Each line takes its content plus 2 for its CR LF from what is left; for size 100, left
        // is 62, one 60-byte line with 52 f's is made, and left falls to 0.
        const qsizetype content = std::min<qsizetype>(8000, left - 2);
        lines << "X-Fill: " + QByteArray(content - 8, 'f');
        left -= content + 2;
    }
    return lines;
}

// A plain HTTP server in a child process of its own, which answers one
// request with reply and then closes the connection cleanly.
class ForkedServer
{
public:
    // Binds to loopback with port 0, so the kernel picks a free port, which getsockname then reads
    // back. If any step fails the constructor returns early, leaving port 0 and no child;
    // otherwise the child keeps the listener and the parent closes its copy.
    explicit ForkedServer(const QByteArray &reply)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_pid = ::fork();
        // _exit ends the child without running the exit handlers and destructors it inherited from
        // the test process.
        if (m_pid == 0)
            ::_exit(serve(listener, reply));
        ::close(listener);
    }
    // Kills and reaps a child that served never waited for, so no process outlives the test.
    ~ForkedServer()
    {
        if (m_pid > 0 && !m_finished) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    quint16 port() const { return m_port; }
    // Whether the child read a whole request and sent the whole reply.
    bool served()
    {
        int status = 0;
        // Blocks until the child exits; m_finished then keeps the destructor from killing or
        // waiting for it again.
        m_finished = m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid;
        return m_finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    // In the child: system calls only.
    static int serve(int listener, const QByteArray &reply)
    {
        // Only one connection is accepted; any error gives exit status 1, which served reports as
        // false.
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            return 1;
        char head[4096];
        size_t got = 0;
        // Reads until the last four bytes received are the empty line that ends the request head;
        // a read error, an early EOF or a head filling all 4096 bytes fails. Only the tail is
        // checked, which is enough for a request that ends with its head.
        while (got < 4 || std::memcmp(head + got - 4, "\r\n\r\n", 4) != 0) {
            const ssize_t n = ::read(connection, head + got, sizeof head - got);
            if (n <= 0 || (got += size_t(n)) == sizeof head)
                return 1;
        }
        // write may send less than asked, so the loop resumes where it stopped until the whole
        // reply is out.
        for (qsizetype sent = 0; sent < reply.size();) {
            const ssize_t n = ::write(connection, reply.constData() + sent, size_t(reply.size() - sent));
            if (n <= 0)
                return 1;
            sent += n;
        }
        ::shutdown(connection, SHUT_WR);
        // Until the client closes its side.
        while (::read(connection, head, sizeof head) > 0) {
        }
        // Reached only after the write side was shut down, which ends the stream cleanly, and
        // after the client's own close was read.
        return 0;
    }

    // Stays -1 when the constructor gave up before forking, and served then returns false.
    pid_t m_pid = -1;
    // Stays 0 unless the listener was set up, which the test checks before using it.
    quint16 m_port = 0;
    bool m_finished = false;
};

// While it lives, the process can open no further file descriptor: the
// soft limit is lowered to the highest one open, and the gaps below are
// filled.
class NoFreeDescriptors
{
public:
    // The highest open descriptor is read from /proc/self/fd, where atoi turns the . and ..
    // entries into 0. The soft limit becomes one above it, and /dev/null is opened until open
    // fails, which also takes the descriptor closedir freed and any other gap below the limit.
    NoFreeDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_limit);
        int highest = 0;
        if (DIR *open = ::opendir("/proc/self/fd")) {
            while (const dirent *entry = ::readdir(open))
                highest = std::max(highest, std::atoi(entry->d_name));
            ::closedir(open);
        }
        rlimit lowered = m_limit;
        lowered.rlim_cur = rlim_t(highest) + 1;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_filling.push_back(fd);
    }
    // The fillers are closed before the saved limit comes back, leaving the process as it was.
    ~NoFreeDescriptors()
    {
        for (int fd : m_filling)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }

private:
    // The limits as found, restored by the destructor.
    rlimit m_limit{};
    // Descriptors on /dev/null that fill every free slot.
    std::vector<int> m_filling;
};

} // namespace

// Ending, Cert and Outcome are used as test data columns, which need registered metatypes.
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Cert)
Q_DECLARE_METATYPE(Outcome)

class TestHttpClient : public QObject
{
    Q_OBJECT

    StandInServices m_services;

    QString webUrl(const QString &pathAndQuery) const
    {
        return QStringLiteral("http://") + m_services.chartHost() + pathAndQuery;
    }

    QString financeUrl() const
    {
        return QStringLiteral("https://") + m_services.financeHost()
               + QStringLiteral("/table.csv?s=AAPL&a=01&b=01&c=2000&d=02&e=01&f=2000&g=d&ignore=.csv");
    }

    // Whether client gets the stand-in's page at url as it should.
    static bool answeredNormally(HttpClient &client, const QString &url)
    {
        // PageReceived's arguments are the URL, status, headers and body, so indices 1 and 3 are
        // the status and the body.
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        client.Get(url);
        return ended.wait(10000) && received.count() == 1 && received.at(0).at(1).toInt() == 200
               && !received.at(0).at(3).toByteArray().isEmpty();
    }

    // Far enough apart that a request ended by the wrong one shows, also on a
    // busy machine.
    static HttpClient::Timeouts shortTimeouts() { return {800, 400, 3000}; }

    static QByteArray header(const HttpHeaders &headers, const QByteArray &name)
    {
        // Names match without regard to case; the first match wins, and a missing header gives an
        // empty array.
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
        // Clears what an earlier test set up or recorded, so overrides and request logs never
        // carry over between tests.
        m_services.clearOverrides();
        m_services.clearRequests();
    }

    void everyReplyIsAnEvent_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Error statuses and an empty body are pages too: each row expects exactly one
        // PageReceived with the status and body as sent.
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
        // The URL reported is the one passed to Get, query included.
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
        // The query stays in the URL, and its | goes out as %7C while , and : stay as written.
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
        // Listening and closing at once leaves a port that refuses connections.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();

        HttpClient client;
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        client.Get(QStringLiteral("http://127.0.0.1:%1/page").arg(port));
        QVERIFY(ended.wait(5000));
        // A refused connection ends the request without a page.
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
        // Waiting for the connection makes sure the first request is open when the second Get
        // replaces it.
        QVERIFY(silent.waitForNewConnection(5000));
        client.Get(webUrl(QStringLiteral("/second")));
        QVERIFY(received.wait(5000));
        // A late page for the first request would arrive in this pause and raise the count.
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
        // Rows on either side of the limit, with the length announced and with the body ended only
        // by the close.
        QTest::newRow("one byte under") << limit - 1 << true << true;
        QTest::newRow("at the limit") << limit << true << true;
        QTest::newRow("one byte over") << limit + 1 << true << false;
        // Without Content-Length the body ends with the close, and the limit still applies at the
        // same byte count.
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
        // A distinct last byte makes a body that lost its tail or was padded differ from the one
        // sent.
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
        // The pause lets any stray second signal land before the counts are read.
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
            // ReplyTooLarge carries the URL and the limit that was set.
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
        // The client's thread is busy while the server writes on.
        QTest::newRow("client stalls for a second") << 1000;
    }
    void anEndlessReplyIsCutAtTheLimit()
    {
        QFETCH(int, stallMs);
        // A first request loads what the network code loads once, so that it
        // does not count as the reply's memory.
        HttpClient client;
        // 1 MB, far below what the endless server offers.
        client.setReplyLimit(1024 * 1024);
        QSignalSpy warmedUp(&client, &HttpClient::RequestEnded);
        client.Get(webUrl(QStringLiteral("/tavrin")));
        QVERIFY(warmedUp.wait(5000));

        ScriptedServer server;
        server.prefix = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
        // 64 KB sent over and over with no length, so only the client's limit can end the reply.
        server.repeat = QByteArray(64 * 1024, 'x');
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
        QVERIFY2(server.hungUpOn(), QByteArray::number(server.bytesSent()).constData());
        QVERIFY2(grown < 32 * 1024 * 1024, QByteArray::number(grown).constData());
        QCOMPARE(received.count(), 0);
        QCOMPARE(tooLarge.count(), 1);
        // The limit reported is the 1 MB set at the start.
        QCOMPARE(tooLarge.at(0).at(1).toLongLong(), 1024 * 1024);
        QCOMPARE(ended.count(), 1);
    }

    void anAnnouncedLengthOverTheLimitIsRefusedAtOnce()
    {
        ScriptedServer server;
        // One byte over the default limit, announced in the headers with no body behind it.
        server.prefix = "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(HttpClient::DefaultReplyLimit + 1)
                        + "\r\n\r\n";
        // Hold keeps the connection open after the prefix, so only the client's refusal can end
        // the request quickly.
        server.ending = Ending::Hold;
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
        // With no setReplyLimit call, the limit reported is DefaultReplyLimit.
        QCOMPARE(tooLarge.at(0).at(1).toLongLong(), HttpClient::DefaultReplyLimit);
    }

    void theRequestIsHttp10_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("post");
        QTest::addColumn<QByteArray>("head"); // PORT stands for the server's port
        // Exactly this head and nothing more: HTTP/1.0, a Host with the port, and for POST a form
        // Content-Type and Content-Length 0.
        QTest::newRow("GET") << false << false << QByteArray("GET /scripted?x=1 HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n\r\n");
        QTest::newRow("POST") << false << true
                              << QByteArray("POST /scripted?x=1 HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n"
                                            "Content-Type: application/x-www-form-urlencoded\r\n"
                                            "Content-Length: 0\r\n\r\n");
        // The server offers HTTP/2 by ALPN; the client offers nothing.
        QTest::newRow("GET over TLS") << true << false
                                      << QByteArray("GET /scripted?x=1 HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n\r\n");
    }
    void theRequestIsHttp10()
    {
        QFETCH(bool, tls);
        QFETCH(bool, post);
        QFETCH(QByteArray, head);
        ScriptedServer server;
        server.prefix = "HTTP/1.0 200 OK\r\n\r\nanswer";
        if (tls) {
            server.certFile = QStringLiteral(TAVRIN_SERVICES_CERT_FILE);
            server.keyFile = QStringLiteral(TAVRIN_SERVICES_KEY_FILE);
            server.offeredProtocols = {QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1};
        }
        QVERIFY(server.start());
        HttpsClient https;
        QVERIFY(https.addExtraCaFile(QStringLiteral(TAVRIN_SERVICES_CA_FILE)));
        HttpClient http;
        HttpClient &client = tls ? https : http;
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        // The fragment stays in the URL reported with the page but never reaches the request head.
        const QString url = server.url() + QStringLiteral("?x=1#fragment");
        if (post)
            client.Post(url);
        else
            client.Get(url);
        QVERIFY(ended.wait(10000));
        // PORT in the expected head becomes the server's real port before comparing.
        QCOMPARE(server.request(), head.replace("PORT", QByteArray::number(server.port())));
        QCOMPARE(server.negotiatedProtocol(), QByteArray());
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toString(), url);
        QCOMPARE(received.at(0).at(3).toByteArray(), QByteArray("answer"));
    }

    void theTargetIsTheUrlAsQUrlEncodesIt_data()
    {
        QTest::addColumn<QString>("pathAndQuery");
        QTest::addColumn<QByteArray>("target");
        // Each row pairs what follows host and port with the target QUrl makes of it: an empty
        // path becomes /, dot segments go, the fragment is dropped, and unsafe bytes are
        // percent-encoded.
        QTest::newRow("no path") << QStringLiteral("") << QByteArray("/");
        QTest::newRow("query only") << QStringLiteral("?q=1") << QByteArray("/?q=1");
        QTest::newRow("dot segment") << QStringLiteral("/a/./b/") << QByteArray("/a/b/");
        QTest::newRow("dot-dot segment") << QStringLiteral("/a/../b") << QByteArray("/b");
        QTest::newRow("doubled slashes") << QStringLiteral("//x//y") << QByteArray("/x//y");
        QTest::newRow("fragment") << QStringLiteral("/p?x=1#frag") << QByteArray("/p?x=1");
        QTest::newRow("space") << QStringLiteral("/p?x=a b") << QByteArray("/p?x=a%20b");
        // %41 decodes to A, an unreserved letter, while %2f keeps its encoding and is upper-cased.
        QTest::newRow("escapes of plain letters") << QStringLiteral("/%41%2f%2F") << QByteArray("/A%2F%2F");
        // Non-ASCII goes out as percent-encoded UTF-8, ä as %C3%A4.
        QTest::newRow("non-ASCII") << QStringLiteral("/\u00e4?\u00e4=\u00e4") << QByteArray("/%C3%A4?%C3%A4=%C3%A4");
        QTest::newRow("bar and comma") << QStringLiteral("/p?a|b,c") << QByteArray("/p?a%7Cb,c");
        QTest::newRow("brackets and braces") << QStringLiteral("/p?x=[y]{z}") << QByteArray("/p?x=[y]%7Bz%7D");
        QTest::newRow("lone percent") << QStringLiteral("/p?x=%") << QByteArray("/p?x=%25");
        // CR LF go out as %0D%0A, so they cannot end the request line and start a header.
        QTest::newRow("CR LF") << QStringLiteral("/p?\r\nX: y") << QByteArray("/p?%0D%0AX:%20y");
    }
    void theTargetIsTheUrlAsQUrlEncodesIt()
    {
        QFETCH(QString, pathAndQuery);
        QFETCH(QByteArray, target);
        ScriptedServer server;
        server.prefix = "HTTP/1.0 204 No Content\r\n\r\n";
        QVERIFY(server.start());
        HttpClient client;
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        client.Get(QStringLiteral("http://127.0.0.1:%1").arg(server.port()) + pathAndQuery);
        QVERIFY(ended.wait(10000));
        const QByteArray request = server.request();
        // Only the request line is compared, up to its first CR LF.
        QCOMPARE(request.left(request.indexOf("\r\n")), "GET " + target + " HTTP/1.0");
    }

    void aUrlThatCannotGoOutAsItIsIsNoRequest_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("url"); // PORT stands for a listening server's port
        // Rows with no host, a scheme the client does not serve, or CR LF in the host; none may
        // open a connection.
        QTest::newRow("empty") << false << QStringLiteral("");
        QTest::newRow("no URL") << false << QStringLiteral("a page");
        QTest::newRow("no host") << false << QStringLiteral("http:///x");
        QTest::newRow("https to the plain client") << false << QStringLiteral("https://127.0.0.1:PORT/x");
        // The TLS client takes only https, the plain client only http.
        QTest::newRow("http to the TLS client") << true << QStringLiteral("http://127.0.0.1:PORT/x");
        QTest::newRow("another scheme") << false << QStringLiteral("ftp://127.0.0.1:PORT/x");
        QTest::newRow("CR LF in the host") << false << QStringLiteral("http://127.0.0.1\r\nX: y:PORT/x");
        QTest::newRow("encoded CR LF in the host") << false << QStringLiteral("http://127.0.0.1%0D%0AX:%20y:PORT/x");
    }
    void aUrlThatCannotGoOutAsItIsIsNoRequest()
    {
        QFETCH(bool, tls);
        QFETCH(QString, url);
        ScriptedServer server;
        server.prefix = "HTTP/1.0 200 OK\r\n\r\nanswer";
        QVERIFY(server.start());
        HttpsClient https;
        HttpClient http;
        HttpClient &client = tls ? https : http;
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        // PORT becomes the listening server's port, so a request that did go out would be counted.
        client.Get(url.replace(QStringLiteral("PORT"), QString::number(server.port())));
        // It ends later, as a request that failed on the network does.
        QCOMPARE(ended.count(), 0);
        QVERIFY(ended.wait(5000));
        // The pause catches a second RequestEnded.
        QTest::qWait(100);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(received.count(), 0);
        // The server counted no connection, so nothing went out.
        QCOMPARE(server.connections(), 0);
    }

    void aRequestThatTakesTooLongEnds_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("repeat");
        QTest::addColumn<int>("repeatEveryMs");
        QTest::addColumn<int>("limitMs"); // the timeout that ends it
        const HttpClient::Timeouts timeouts = shortTimeouts();
        // Accepts, reads the request and says nothing.
        QTest::newRow("silent server") << false << QByteArray() << QByteArray() << 0 << timeouts.idleMs;
        // A plain server under a TLS client: the handshake never starts.
        QTest::newRow("handshake never starts") << true << QByteArray() << QByteArray() << 0 << timeouts.connectMs;
        // A byte every 100 ms: never idle, never at a limit.
        QTest::newRow("trickle") << false << QByteArray("HTTP/1.0 200 OK\r\nX-Slow: ") << QByteArray("a") << 100
                                 << timeouts.wholeMs;
        // The same trickle after a real handshake, so TLS records arrive slowly too.
        QTest::newRow("trickle over TLS") << true << QByteArray("HTTP/1.0 200 OK\r\nX-Slow: ") << QByteArray("a")
                                          << 100 << timeouts.wholeMs;
    }
    void aRequestThatTakesTooLongEnds()
    {
        QFETCH(bool, tls);
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, repeat);
        QFETCH(int, repeatEveryMs);
        QFETCH(int, limitMs);
        ScriptedServer server;
        server.prefix = prefix;
        server.repeat = repeat;
        server.repeatEveryMs = repeatEveryMs;
        server.ending = Ending::Hold;
        // Only TLS rows with a prefix get a certificate; the TLS row with no prefix runs a plain
        // server that cannot start a handshake.
        const bool handshakes = tls && !prefix.isEmpty();
        if (handshakes) {
            server.certFile = QStringLiteral(TAVRIN_SERVICES_CERT_FILE);
            server.keyFile = QStringLiteral(TAVRIN_SERVICES_KEY_FILE);
        }
        QVERIFY(server.start());
        HttpsClient https;
        QVERIFY(https.addExtraCaFile(QStringLiteral(TAVRIN_SERVICES_CA_FILE)));
        HttpClient http;
        HttpClient &client = tls ? https : http;
        // Short timeouts keep the rows fast; each row names the one that must end it.
        client.setTimeouts(shortTimeouts());
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy headersTooLarge(&client, &HttpClient::HeadersTooLarge);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        QElapsedTimer clock;
        clock.start();
        client.Get(QStringLiteral("%1://127.0.0.1:%2/slow").arg(tls ? "https" : "http").arg(server.port()));
        QVERIFY(ended.wait(20000));
        const qint64 took = clock.elapsed();
        // Qt's timers may fire up to 5 % early, and a millisecond counts whole.
        QVERIFY2(took >= limitMs * 9 / 10 && took < limitMs + 2000, QByteArray::number(took).constData());
        QTRY_VERIFY_WITH_TIMEOUT(server.done(), 5000);
        // hungUpOn shows that the client closed the connection itself rather than waiting for the
        // server.
        QVERIFY(server.hungUpOn());
        QTest::qWait(50);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(received.count(), 0);
        // Only a timeout, never HeadersTooLarge, may end these requests.
        QCOMPARE(headersTooLarge.count(), 0);
    }

    void eachRequestEndsOnceBeforeTheNextBegins()
    {
        HttpReply reply;
        reply.body = "page";
        m_services.setOverride("/page", reply);
        HttpClient client;
        QStringList events;
        // The handler starts the second request from inside the first one's PageReceived.
        connect(&client, &HttpClient::PageReceived, this, [&](const QString &url) {
            events << QStringLiteral("page ") + QUrl(url).query();
            if (url.endsWith(QLatin1String("first"))) {
                events << QStringLiteral("get second");
                client.Get(webUrl(QStringLiteral("/page?second")));
                events << QStringLiteral("got second");
            }
        });
        connect(&client, &HttpClient::RequestEnded, this, [&] { events << QStringLiteral("ended"); });
        client.Get(webUrl(QStringLiteral("/page?first")));
        // Waits for both ends; the pause after it lets a stray third event show.
        QTRY_COMPARE_WITH_TIMEOUT(events.count(QStringLiteral("ended")), 2, 10000);
        QTest::qWait(50);
        // ended falls between get second and got second: a Get issued inside the handler ends the
        // open request before it returns, and only then does the second page arrive.
        QCOMPARE(events, (QStringList{"page first", "get second", "ended", "got second", "page second", "ended"}));
    }

    void aNewRequestEndsTheOpenOneFirst()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        HttpClient client;
        QStringList events;
        connect(&client, &HttpClient::RequestEnded, this, [&] { events << QStringLiteral("ended"); });
        client.Get(QStringLiteral("http://127.0.0.1:%1/first").arg(silent.serverPort()));
        QVERIFY(silent.waitForNewConnection(5000));
        events << QStringLiteral("get second");
        // Get on a client with an open request emits RequestEnded for it before returning, as the
        // ended between the two markers shows.
        client.Get(webUrl(QStringLiteral("/tavrin")));
        events << QStringLiteral("got second");
        QTRY_COMPARE_WITH_TIMEOUT(events.count(QStringLiteral("ended")), 2, 10000);
        QTest::qWait(50);
        QCOMPARE(events, (QStringList{"get second", "ended", "got second", "ended"}));
    }

    void aHandlerMayDeleteTheClient_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The last bytes come with the close, so the reply is whole only as
        // the connection ends.
        QTest::newRow("length") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
        QTest::newRow("close-delimited") << QByteArray("HTTP/1.0 200 OK\r\n\r\nok");
    }
    void aHandlerMayDeleteTheClient()
    {
        QFETCH(QByteArray, reply);
        ScriptedServer server;
        server.prefix = reply;
        QVERIFY(server.start());
        // On the heap so the handler can delete it; the QPointer turns null once it is gone.
        auto *client = new HttpClient;
        QPointer<HttpClient> alive(client);
        int pages = 0;
        connect(client, &HttpClient::PageReceived, this, [&] {
            ++pages;
            delete client;
        });
        client->Get(server.url());
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);
        // Time for any further signal or work on the deleted client to show.
        QTest::qWait(100);
        QCOMPARE(pages, 1);
    }

    void aCloseThatCannotBeToldFromAResetIsCutShort()
    {
        // A body without a length, closed cleanly; but the client could not
        // keep the second descriptor it reads the close from.
        ForkedServer server("HTTP/1.0 200 OK\r\n\r\nDate,Open\n2011-03-04,360.07\n");
        QVERIFY(server.port() != 0);
        HttpClient client;
        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        client.Get(QStringLiteral("http://127.0.0.1:%1/csv").arg(server.port()));
        {
            // Held only while waiting, so the client cannot open a descriptor while it reads the
            // reply, and the limit is back before served is checked.
            const NoFreeDescriptors full;
            QVERIFY(ended.wait(10000));
        }
        // The child sent everything and saw the client close, so the missing page is the client's
        // own choice, not a broken transfer.
        QVERIFY(server.served());
        QCOMPARE(received.count(), 0);
    }

    void hostileReplies_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<Cert>("cert");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("repeat"); // sent without end
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QByteArray>("body");

        // Rows are built at the parser's own limits and one past them.
        const qsizetype line = HttpReplyParser::MaxLineBytes;
        const int lines = HttpReplyParser::MaxHeaderLines;
        const qsizetype block = HttpReplyParser::MaxHeadBytes;
        const QByteArray endless(64 * 1024, 'a');
        QByteArray endlessLines;
        // Whole X-Pad lines up to at least 64 KB, so the repeated text is valid header lines that
        // never end the head.
        while (endlessLines.size() < 64 * 1024)
            endlessLines += "X-Pad: a\r\n";
        const QByteArray ok = "ok";
        // Each lambda starts a row with its tls and cert columns and returns the row's address, so
        // a row line can go on with *plain(...) <<.
        const auto plain = [](const char *name) { return &(QTest::newRow(name) << false << Cert::StandIn); };
        const auto tls = [](const char *name, Cert cert = Cert::StandIn) { return &(QTest::newRow(name) << true << cert); };
        // A short CSV body, used in the rows where the way the connection ends decides whether it
        // counts as whole.
        const QByteArray csv = "Date,Open,High,Low,Close,Volume,Adj Close\n2011-03-04,360.07,360.29,357.75,360.00,1618";

        *plain("status line without end") << QByteArray("HTTP/1.0 200 ") << endless << Ending::Hold << Outcome::HeadersDropped << QByteArray();
        *plain("header lines without end") << QByteArray("HTTP/1.0 200 OK\r\n") << endlessLines << Ending::Hold << Outcome::HeadersDropped << QByteArray();
        *plain("one header line without end") << QByteArray("HTTP/1.0 200 OK\r\nX-Long: ") << endless << Ending::Hold << Outcome::HeadersDropped << QByteArray();
        *plain("status line at the line limit") << okReply(statusLineOf(line)) << QByteArray() << Ending::Close << Outcome::Delivered << ok;
        *plain("status line one byte over") << okReply(statusLineOf(line + 1)) << QByteArray() << Ending::Hold << Outcome::HeadersDropped << QByteArray();
        *plain("header line at the line limit") << okReply("HTTP/1.0 200 OK", {headerLineOf(line)}) << QByteArray() << Ending::Close << Outcome::Delivered << ok;
        *plain("header line one byte over") << okReply("HTTP/1.0 200 OK", {headerLineOf(line + 1)}) << QByteArray() << Ending::Hold << Outcome::HeadersDropped << QByteArray();
        // Content-Length is one of the header lines.
        *plain("header lines at their limit") << okReply("HTTP/1.0 200 OK", headerLines(lines - 1)) << QByteArray() << Ending::Close << Outcome::Delivered << ok;
        *plain("one header line too many") << okReply("HTTP/1.0 200 OK", headerLines(lines)) << QByteArray() << Ending::Hold << Outcome::HeadersDropped << QByteArray();
        *plain("header block at its limit") << okReply("HTTP/1.0 200 OK", fillingTo(block)) << QByteArray() << Ending::Close << Outcome::Delivered << ok;
        *plain("header block one byte over") << okReply("HTTP/1.0 200 OK", fillingTo(block + 1)) << QByteArray() << Ending::Hold << Outcome::HeadersDropped << QByteArray();
        *plain("length larger than the body, then a close") << "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(csv.size() + 1) + "\r\n\r\n" + csv << QByteArray() << Ending::Close << Outcome::NoReply << QByteArray();
        *plain("reset in the middle of the body") << "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(50000, 'b') << QByteArray() << Ending::Reset << Outcome::NoReply << QByteArray();
        *plain("reset in the middle of a close-delimited body") << "HTTP/1.0 200 OK\r\n\r\n" + csv << QByteArray() << Ending::Reset << Outcome::NoReply << QByteArray();
        *plain("close-delimited body") << "HTTP/1.0 200 OK\r\n\r\n" + csv << QByteArray() << Ending::Close << Outcome::Delivered << csv;
        *plain("chunked body") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n") << QByteArray() << Ending::Close << Outcome::NoReply << QByteArray();
        *tls("TLS: status line without end") << QByteArray("HTTP/1.0 200 ") << endless << Ending::Hold << Outcome::HeadersDropped << QByteArray();
        *tls("TLS: header lines without end") << QByteArray("HTTP/1.0 200 OK\r\n") << endlessLines << Ending::Hold << Outcome::HeadersDropped << QByteArray();
        *tls("TLS: close-delimited body, closed with close_notify") << "HTTP/1.0 200 OK\r\n\r\n" + csv << QByteArray() << Ending::Close << Outcome::Delivered << csv;
        *tls("TLS: close-delimited body, TCP closed without close_notify") << "HTTP/1.0 200 OK\r\n\r\n" + csv << QByteArray() << Ending::TcpCloseOnly << Outcome::NoReply << QByteArray();
        *tls("TLS: reset in the middle of a close-delimited body") << "HTTP/1.0 200 OK\r\n\r\n" + csv << QByteArray() << Ending::Reset << Outcome::NoReply << QByteArray();
        *tls("TLS: length larger than the body, then a close") << "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + csv << QByteArray() << Ending::Close << Outcome::NoReply << QByteArray();
        *tls("untrusted certificate", Cert::Untrusted) << okReply("HTTP/1.0 200 OK") << QByteArray() << Ending::Close << Outcome::NoReply << QByteArray();
        *tls("certificate for another host name", Cert::OtherHost) << okReply("HTTP/1.0 200 OK") << QByteArray() << Ending::Close << Outcome::NoReply << QByteArray();
    }
    void hostileReplies()
    {
        QFETCH(bool, tls);
        QFETCH(Cert, cert);
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, repeat);
        QFETCH(Ending, ending);
        QFETCH(Outcome, outcome);
        QFETCH(QByteArray, body);

        ScriptedServer server;
        server.prefix = prefix;
        server.repeat = repeat;
        server.ending = ending;
        if (tls) {
            const char *const files[][2] = {{TAVRIN_SERVICES_CERT_FILE, TAVRIN_SERVICES_KEY_FILE},
                                            {TAVRIN_UNTRUSTED_CERT_FILE, TAVRIN_UNTRUSTED_KEY_FILE},
                                            {TAVRIN_OTHER_HOST_CERT_FILE, TAVRIN_OTHER_HOST_KEY_FILE}};
            server.certFile = QString::fromLocal8Bit(files[int(cert)][0]);
            server.keyFile = QString::fromLocal8Bit(files[int(cert)][1]);
        }
        QVERIFY(server.start());
        HttpsClient https;
        QVERIFY(https.addExtraCaFile(QStringLiteral(TAVRIN_SERVICES_CA_FILE)));
        HttpClient http;
        HttpClient &client = tls ? https : http;
        // A known good URL for the same kind of client, asked for before and after the hostile
        // reply.
        const QString normalUrl = tls ? financeUrl() : webUrl(QStringLiteral("/tavrin"));
        // A first request loads what the network code loads once, so that it
        // does not count as the reply's memory.
        QVERIFY(answeredNormally(client, normalUrl));

        QSignalSpy received(&client, &HttpClient::PageReceived);
        QSignalSpy headersTooLarge(&client, &HttpClient::HeadersTooLarge);
        QSignalSpy tooLarge(&client, &HttpClient::ReplyTooLarge);
        QSignalSpy ended(&client, &HttpClient::RequestEnded);
        const qint64 before = residentBytes();
        client.Get(server.url());
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() > 0, 30000);
        QTest::qWait(50);
        QCOMPARE(ended.count(), 1);
        const qint64 grown = std::max(server.peakResident(), residentBytes()) - before;
        // Every row must keep growth under 16 MB, including those that offer endless data.
        QVERIFY2(grown < 16 * 1024 * 1024, QByteArray::number(grown).constData());
        if (!repeat.isEmpty()) {
            // Offered up to 256 MB, the client hung up at once.
            QTRY_VERIFY_WITH_TIMEOUT(server.done(), 5000);
            // bytesSent shows how far the server got if the client did not hang up.
            QVERIFY2(server.hungUpOn(), QByteArray::number(server.bytesSent()).constData());
        }
        QCOMPARE(received.count(), outcome == Outcome::Delivered ? 1 : 0);
        QCOMPARE(headersTooLarge.count(), outcome == Outcome::HeadersDropped ? 1 : 0);
        // Oversized heads are reported as HeadersTooLarge only; no row may raise ReplyTooLarge.
        QCOMPARE(tooLarge.count(), 0);
        if (outcome == Outcome::Delivered)
            QCOMPARE(received.at(0).at(3).toByteArray(), body);
        if (outcome == Outcome::HeadersDropped)
            QCOMPARE(headersTooLarge.at(0).at(0).toString(), server.url());

        // The same client takes the next request as if nothing had happened.
        QVERIFY(answeredNormally(client, normalUrl));
    }

    void httpsVerifiesTheServer()
    {
        // The same URL as financeUrl, built in place.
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
            // Without the extra CA the same server is not trusted, so the request ends with no
            // page.
            untrusting.Get(url);
            QVERIFY(ended.wait(10000));
            QCOMPARE(received.count(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
