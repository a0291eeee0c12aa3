/*
 * Serves one HTTP/1.0 request per connection. Accepted sockets go to serve(), which buffers bytes
 * until the blank line that ends the head, reads the head with parseHead, waits for the whole body
 * and then writes the handler's reply through send. Requests whose head is too large, malformed,
 * chunked or announcing an oversized body get a plain-text error from plainError, and the handler
 * is not called. The buffered bytes of each socket are shared only by the lambda that reads that
 * socket.
 */
#include "HttpServer.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// The head gets a 431 once this many bytes arrive without a blank line, and the idle timer counts
// from acceptance; it is never restarted by incoming data.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 1024 * 1024;
constexpr int kIdleTimeoutMs = 30 * 1000;

// Codes not listed get the phrase "Status", so a handler may use any number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

HttpReply plainError(int status, const QByteArray &reason)
{
    HttpReply reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8")));
    reply.body = reason + '\n';
    return reply;
}

// The whole reply goes out in a single write. A handler's own Content-Length is found
// case-insensitively and stops the automatic one. cutAfter trims the body but not the announced
// length: a 100-byte body with cutAfter 10 announces 100 and sends 10.
void send(QTcpSocket *socket, const HttpReply &reply)
{
    QByteArray out = "HTTP/1.0 " + QByteArray::number(reply.status) + ' '
        + reasonPhrase(reply.status) + "\r\n";
    bool hasLength = false;
    for (const auto &header : reply.headers) {
        out += header.first + ": " + header.second + "\r\n";
        hasLength = hasLength || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (reply.sendContentLength && !hasLength)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body;
    socket->write(out);
    socket->disconnectFromHost();
}

// What the header block says about the request; status 0 when it can be served.
struct RequestHead
{
    HttpRequest request;
    qsizetype bodyLength = 0;
    int status = 0;
    QByteArray reason;
};

// The request line must split on single spaces into exactly three parts. Header lines are split on
// '\n' and trimmed, which also drops '\r'. Lines with no colon, or with the colon first, are
// skipped. A later failing header overwrites an earlier status and reason, and the last valid
// Content-Length sets bodyLength.
RequestHead parseHead(const QByteArray &head)
{
    RequestHead result;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/") || !parts.at(1).startsWith('/')) {
        result.status = 400;
        result.reason = "malformed request line";
        return result;
    }
    HttpRequest &request = result.request;
    request.method = parts.at(0);
    request.target = parts.at(1);
    // Only the first '?' splits; later ones stay in the query, so "/c?a=1?b" gives query "a=1?b".
    const qsizetype mark = request.target.indexOf('?');
    request.path = mark < 0 ? request.target : request.target.left(mark);
    request.query = mark < 0 ? QByteArray() : request.target.mid(mark + 1);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            result.status = 501;
            result.reason = "request bodies must come with Content-Length";
        } else if (name == "content-length") {
            bool ok = false;
            const qlonglong length = value.toLongLong(&ok);
            if (!ok || length < 0) {
                result.status = 400;
                result.reason = "bad Content-Length";
            } else if (length > kMaxBodyBytes) {
                result.status = 413;
                result.reason = "request body too large";
            } else {
                result.bodyLength = static_cast<qsizetype>(length);
            }
        }
    }
    return result;
}

} // namespace

// An empty query yields no items. "a&b=" gives key "a" with hasValue false and key "b" with an
// empty value and hasValue true, and "a&&b" gives an item with an empty key between them.
QList<QueryItem> splitQuery(const QByteArray &query)
{
    QList<QueryItem> items;
    if (query.isEmpty())
        return items;
    for (const QByteArray &part : query.split('&')) {
        QueryItem item;
        const qsizetype equals = part.indexOf('=');
        item.hasValue = equals >= 0;
        item.key = QByteArray::fromPercentEncoding(equals < 0 ? part : part.left(equals));
        item.value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        items.append(item);
    }
    return items;
}

HttpServer::HttpServer(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return startListening(new QTcpServer(this), address, port);
}

bool HttpServer::listenTls(const QHostAddress &address, quint16 port, const QSslConfiguration &tls)
{
    auto *server = new QSslServer(this);
    server->setSslConfiguration(tls);
    return startListening(server, address, port);
}

// close() first deletes any earlier server. The signal is connected before listen so that no
// connection is missed. On failure the error is kept and the new server is deleted, so
// isListening() reports false.
bool HttpServer::startListening(QTcpServer *server, const QHostAddress &address, quint16 port)
{
    close();
    m_server = server;
    // Sockets are announced once a TLS handshake is through; for plain TCP at once.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::acceptPending);
    if (!m_server->listen(address, port)) {
        m_error = m_server->errorString();
        close();
        return false;
    }
    m_error.clear();
    return true;
}

void HttpServer::close()
{
    // Open connections are children of the server and go with it.
    delete m_server;
    m_server = nullptr;
}

bool HttpServer::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 HttpServer::port() const
{
    return isListening() ? m_server->serverPort() : 0;
}

QString HttpServer::errorString() const
{
    return m_error;
}

void HttpServer::acceptPending()
{
    // m_server is checked again on every round, because serve may call the handler synchronously.
    while (m_server && m_server->hasPendingConnections()) {
        if (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    }
}

void HttpServer::serve(QTcpSocket *socket)
{
    // Once the disconnectFromHost in send completes, the socket frees itself.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);

    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    idle->start(kIdleTimeoutMs);

    // These are shared pointers so that every readyRead call of the copied lambda sees the same
    // buffer and the same answered flag.
    auto buffer = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    auto onData = [this, socket, buffer, answered] {
        const QByteArray data = socket->readAll();
        // Bytes arriving after the reply are still read, so they are drained rather than left to
        // pile up.
        if (*answered)
            return;
        buffer->append(data);
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer->size() > kMaxHeaderBytes) {
                *answered = true;
                send(socket, plainError(431, "request head too large"));
            }
            return;
        }
        RequestHead head = parseHead(buffer->left(headEnd));
        if (head.status != 0) {
            *answered = true;
            send(socket, plainError(head.status, head.reason));
            return;
        }
        // For example, with "GET / HTTP/1.0\r\n\r\nab", headEnd is 14 and bodyStart is 18. With
        // Content-Length 2, 20 - 18 >= 2, so the body is "ab", and any bytes after it are ignored.
        const qsizetype bodyStart = headEnd + 4;
        // Reply only once the whole body is in: closing with unread data resets the connection.
        if (buffer->size() - bodyStart < head.bodyLength)
            return;
        head.request.body = buffer->mid(bodyStart, head.bodyLength);
        *answered = true;
        send(socket, m_handler(head.request));
        // This signals only that the reply was handed to the socket, not that it was delivered.
        emit replied(head.request);
    };
    connect(socket, &QIODevice::readyRead, socket, onData);
    // Data may already be buffered when the socket is handed over, and readyRead is not emitted
    // again for it, so it is read here.
    if (socket->bytesAvailable() > 0)
        onData();
}
