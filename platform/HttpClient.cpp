#include "HttpClient.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <utility>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// What a socket buffers before the client takes it, and the most taken at once.
constexpr qint64 kReadChunk = 64 * 1024;

// Where a request goes and what its head says.
struct Destination
{
    QString host; // connected to, and over TLS the name the certificate must carry
    quint16 port = 0;
    QByteArray target; // the request line's path and query
    QByteArray hostField;
};

// Visible ASCII only: no space, CR, LF or other byte that could end a line
// or a field of the request.
bool isVisibleAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c > ' ' && c < 127; });
}

// The destination of url, or nothing when it is no URL of scheme that can be
// sent unchanged.
std::optional<Destination> destinationOf(const QString &url, const QString &scheme)
{
    QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme() != scheme || parsed.host().isEmpty())
        return std::nullopt;
    Destination destination;
    destination.host = parsed.host(QUrl::FullyEncoded);
    destination.port = quint16(parsed.port(scheme == QLatin1String("https") ? 443 : 80));
    // The path with its dot segments resolved ("/" when empty) and the query,
    // both fully encoded; the fragment and any user name stay here.
    QUrl::FormattingOptions format = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment
        | QUrl::FullyEncoded;
    if (parsed.path().isEmpty())
        parsed.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    destination.target = parsed.toEncoded(format);
    const QByteArray host = destination.host.toLatin1();
    destination.hostField = host.contains(':') ? '[' + host + ']' : host;
    if (parsed.port() >= 0)
        destination.hostField += ':' + QByteArray::number(parsed.port());
    const bool sendable = destination.target.startsWith('/') && isVisibleAscii(destination.target)
        && isVisibleAscii(destination.hostField) && !host.contains('/') && !host.contains('@');
    return sendable ? std::optional(destination) : std::nullopt;
}

QByteArray requestHead(const Destination &destination, bool post)
{
    QByteArray head = (post ? "POST " : "GET ") + destination.target + " HTTP/1.0\r\nHost: " + destination.hostField
        + "\r\n";
    if (post)
        head += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n";
    return head + "\r\n";
}

// A second descriptor of a plain connection's socket, so that its TCP state
// can still be read once Qt has closed its own; -1 where there is none.
int watchConnection(const QAbstractSocket *socket)
{
#ifdef Q_OS_LINUX
    const qintptr descriptor = socket->socketDescriptor();
    return descriptor < 0 ? -1 : ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
#else
    Q_UNUSED(socket);
    return -1;
#endif
}

// Whether a connection that Qt reports closed (RemoteHostClosedError) ended
// cleanly. Over TLS only the server's close_notify does: Qt reports it as an
// error of its own, before the TCP close; a TCP close without it, FIN or
// reset alike, is a truncation. Over plain TCP Qt reports a reset exactly as
// it reports a FIN, with every byte before it delivered: the watch tells them
// apart, as only a FIN leaves the socket waiting for our own close. Where it
// cannot tell, the connection was cut short.
bool closedCleanly(const QAbstractSocket *socket, int watch)
{
    if (const auto *tls = qobject_cast<const QSslSocket *>(socket))
        return tls->errorString() == QSslSocket::tr("The TLS/SSL connection has been closed");
#ifdef Q_OS_LINUX
    tcp_info info{};
    socklen_t size = sizeof info;
    if (watch >= 0 && ::getsockopt(watch, IPPROTO_TCP, TCP_INFO, &info, &size) == 0)
        return info.tcpi_state == TCP_CLOSE_WAIT;
#else
    Q_UNUSED(watch);
#endif
    return false;
}

// The system's CAs, read once: reading them takes a while (every file of the
// store), and a configuration given any CA list no longer looks them up.
const QList<QSslCertificate> &systemCas()
{
    static const QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
    return certificates;
}

} // namespace

HttpClient::HttpClient(QObject *parent) : HttpClient(QStringLiteral("http"), parent) {}

HttpClient::HttpClient(const QString &scheme, QObject *parent) : QObject(parent), m_scheme(scheme)
{
    m_stepTimer.setSingleShot(true);
    m_wholeTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &HttpClient::timedOut);
    connect(&m_wholeTimer, &QTimer::timeout, this, &HttpClient::timedOut);
}

HttpClient::~HttpClient()
{
    dropConnection();
}

void HttpClient::setReplyLimit(qint64 bytes)
{
    m_replyLimit = bytes;
}

void HttpClient::Get(const QString &url)
{
    start(url, false);
}

void HttpClient::Post(const QString &url)
{
    start(url, true);
}

QAbstractSocket *HttpClient::newSocket()
{
    return new QTcpSocket(this);
}

void HttpClient::start(const QString &url, bool post)
{
    // The earlier request ends first. Its RequestEnded may delete this
    // client or start yet another request, which this one replaces.
    const QPointer<HttpClient> alive(this);
    const quint64 earlier = m_requestNumber;
    cancel();
    if (alive && m_requestNumber != earlier)
        cancel();
    if (!alive)
        return;
    ++m_requestNumber;
    m_open = true;
    m_url = url;
    m_result = HttpReplyParser::Result::NeedMore;
    const std::optional<Destination> destination = destinationOf(url, m_scheme);
    if (!destination) {
        // Nothing goes out; the request ends later, as a failed one does.
        decide(HttpReplyParser::Result::CutShort);
        return;
    }
    m_request = requestHead(*destination, post);
    m_parser = std::make_unique<HttpReplyParser>(m_replyLimit);
    m_socket = newSocket();
    // Qt stops reading the socket while this much waits, so a fast server
    // cannot run ahead of the limit checks.
    m_socket->setReadBufferSize(kReadChunk);
    connect(m_socket, &QIODevice::readyRead, this, &HttpClient::readReply);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpClient::connectionEnded);
    m_stepTimer.start(m_timeouts.connectMs);
    m_wholeTimer.start(m_timeouts.wholeMs);
    if (auto *tls = qobject_cast<QSslSocket *>(m_socket)) {
        connect(tls, &QSslSocket::encrypted, this, &HttpClient::sendRequest);
        tls->connectToHostEncrypted(destination->host, destination->port);
    } else {
        connect(m_socket, &QAbstractSocket::connected, this, &HttpClient::sendRequest);
        m_socket->connectToHost(destination->host, destination->port);
    }
}

void HttpClient::cancel()
{
    dropConnection();
    m_parser.reset();
    if (std::exchange(m_open, false))
        emit RequestEnded();
}

void HttpClient::sendRequest()
{
    if (!qobject_cast<QSslSocket *>(m_socket))
        m_connectionWatch = watchConnection(m_socket);
    m_stepTimer.start(m_timeouts.idleMs);
    m_socket->write(m_request);
}

void HttpClient::readReply()
{
    while (m_result == HttpReplyParser::Result::NeedMore && m_socket->bytesAvailable() > 0) {
        m_stepTimer.start(m_timeouts.idleMs);
        const HttpReplyParser::Result result = m_parser->feed(m_socket->read(kReadChunk));
        if (result != HttpReplyParser::Result::NeedMore)
            decide(result);
    }
}

void HttpClient::connectionEnded(QAbstractSocket::SocketError error)
{
    // What arrived before the end counts first.
    readReply();
    if (m_result != HttpReplyParser::Result::NeedMore)
        return;
    const bool clean = error == QAbstractSocket::RemoteHostClosedError && closedCleanly(m_socket, m_connectionWatch);
    decide(clean ? m_parser->close() : HttpReplyParser::Result::CutShort);
}

void HttpClient::timedOut()
{
    if (m_result == HttpReplyParser::Result::NeedMore)
        decide(HttpReplyParser::Result::CutShort);
}

void HttpClient::decide(HttpReplyParser::Result result)
{
    m_result = result;
    m_stepTimer.stop();
    m_wholeTimer.stop();
    // Nothing more is read, and the socket is left alone until its own
    // signal is over: Qt's TLS code goes on using it after some of them.
    if (m_socket)
        m_socket->disconnect(this);
    const quint64 number = m_requestNumber;
    QMetaObject::invokeMethod(this, [this, number] { report(number); }, Qt::QueuedConnection);
}

void HttpClient::report(quint64 number)
{
    if (number != m_requestNumber || !m_open)
        return;
    dropConnection();
    const std::unique_ptr<HttpReplyParser> parser = std::move(m_parser);
    const QString url = m_url;
    // A handler may start the next request or delete this client.
    const QPointer<HttpClient> alive(this);
    switch (m_result) {
    case HttpReplyParser::Result::Complete:
        emit PageReceived(url, parser->status(), parser->headers(), parser->takeBody());
        break;
    case HttpReplyParser::Result::HeadTooLarge:
        emit HeadersTooLarge(url);
        break;
    case HttpReplyParser::Result::BodyTooLarge:
        emit ReplyTooLarge(url, parser->bodyLimit());
        break;
    default:
        break;
    }
    // A request started by the handler has ended this one already.
    if (alive && number == m_requestNumber && std::exchange(m_open, false))
        emit RequestEnded();
}

void HttpClient::dropConnection()
{
    m_stepTimer.stop();
    m_wholeTimer.stop();
#ifdef Q_OS_LINUX
    if (m_connectionWatch >= 0)
        ::close(m_connectionWatch);
#endif
    m_connectionWatch = -1;
    if (!m_socket)
        return;
    QAbstractSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    // Aborted as soon as control is back in the event loop, not here: this
    // may run inside one of the socket's signals (a client deleted there).
    // Without a parent it also outlives a client deleted by a handler.
    socket->setParent(nullptr);
    QTimer::singleShot(0, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

HttpsClient::HttpsClient(QObject *parent) : HttpClient(QStringLiteral("https"), parent) {}

void HttpsClient::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    m_extraCas = certificates;
    if (!m_extraCas.isEmpty())
        systemCas();
}

bool HttpsClient::addExtraCaFile(const QString &path)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    setExtraCaCertificates(m_extraCas + certificates);
    return !certificates.isEmpty();
}

QAbstractSocket *HttpsClient::newSocket()
{
    auto *socket = new QSslSocket(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Any CA list given turns the system's lookup off: give the system's too.
    if (!m_extraCas.isEmpty())
        configuration.setCaCertificates(systemCas() + m_extraCas);
    // HTTP/1.0 only: no protocol is offered by ALPN.
    configuration.setAllowedNextProtocols({});
    socket->setSslConfiguration(configuration);
    return socket;
}
