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
// apart, as only a FIN leaves the socket waiting for our own close.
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
    return true;
}

} // namespace

HttpClient::HttpClient(QObject *parent) : HttpClient(QStringLiteral("http"), parent) {}

HttpClient::HttpClient(const QString &scheme, QObject *parent) : QObject(parent), m_scheme(scheme) {}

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
    dropConnection();
    m_parser.reset();
    const quint64 number = ++m_requestNumber;
    const std::optional<Destination> destination = destinationOf(url, m_scheme);
    if (!destination) {
        // Nothing goes out; the request ends later, as a failed one does.
        QTimer::singleShot(0, this, [this, number] {
            if (number == m_requestNumber)
                emit RequestEnded();
        });
        return;
    }
    m_url = url;
    m_request = requestHead(*destination, post);
    m_parser = std::make_unique<HttpReplyParser>(m_replyLimit);
    m_socket = newSocket();
    // Qt stops reading the socket while this much waits, so a fast server
    // cannot run ahead of the limit checks.
    m_socket->setReadBufferSize(kReadChunk);
    connect(m_socket, &QIODevice::readyRead, this, &HttpClient::readReply);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpClient::connectionEnded);
    if (auto *tls = qobject_cast<QSslSocket *>(m_socket)) {
        connect(tls, &QSslSocket::encrypted, this, &HttpClient::sendRequest);
        tls->connectToHostEncrypted(destination->host, destination->port);
    } else {
        connect(m_socket, &QAbstractSocket::connected, this, &HttpClient::sendRequest);
        m_socket->connectToHost(destination->host, destination->port);
    }
}

void HttpClient::sendRequest()
{
    if (!qobject_cast<QSslSocket *>(m_socket))
        m_connectionWatch = watchConnection(m_socket);
    m_socket->write(m_request);
}

void HttpClient::readReply()
{
    while (m_parser && m_socket->bytesAvailable() > 0) {
        const HttpReplyParser::Result result = m_parser->feed(m_socket->read(kReadChunk));
        if (result != HttpReplyParser::Result::NeedMore) {
            end(result);
            return;
        }
    }
}

void HttpClient::connectionEnded(QAbstractSocket::SocketError error)
{
    // What arrived before the end counts first.
    const quint64 number = m_requestNumber;
    readReply();
    if (number != m_requestNumber || !m_parser)
        return;
    const bool clean = error == QAbstractSocket::RemoteHostClosedError && closedCleanly(m_socket, m_connectionWatch);
    end(clean ? m_parser->close() : HttpReplyParser::Result::CutShort);
}

void HttpClient::end(HttpReplyParser::Result result)
{
    const std::unique_ptr<HttpReplyParser> parser = std::move(m_parser);
    const QString url = m_url;
    dropConnection();
    // A handler may delete this client.
    const QPointer<HttpClient> alive(this);
    switch (result) {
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
    if (alive)
        emit RequestEnded();
}

void HttpClient::dropConnection()
{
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
    // may run inside one of the socket's signals, and Qt's TLS code goes on
    // using the socket after some of them. Nothing is read from it meanwhile.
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
}

bool HttpsClient::addExtraCaFile(const QString &path)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    m_extraCas += certificates;
    return !certificates.isEmpty();
}

QAbstractSocket *HttpsClient::newSocket()
{
    auto *socket = new QSslSocket(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.addCaCertificates(m_extraCas);
    // HTTP/1.0 only: no protocol is offered by ALPN.
    configuration.setAllowedNextProtocols({});
    socket->setSslConfiguration(configuration);
    return socket;
}
