#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>

#include <functional>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

// One item of a query text "k=v&k=v": the key percent-decoded, the value as
// it arrived (each endpoint decodes it its own way).
struct QueryItem
{
    QByteArray key;
    QByteArray value;
    bool hasValue = false; // the item held a "="
};

QList<QueryItem> splitQuery(const QByteArray &query);

struct HttpRequest
{
    QByteArray method;
    QByteArray target; // path and query as they arrived
    QByteArray path;
    QByteArray query;  // after the first "?", without it
    QByteArray body;
};

struct HttpReply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Announce the whole body's length (unless headers already do). Without
    // it the body ends where the connection closes.
    bool sendContentLength = true;
    // Send only this many bytes of the body, then close; -1 sends it all.
    qsizetype cutAfter = -1;
};

// A small HTTP/1.0 server, plain or over TLS: one request per connection,
// answered, then the connection is closed.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;

    explicit HttpServer(Handler handler, QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    bool listenTls(const QHostAddress &address, quint16 port, const QSslConfiguration &tls);
    void close();

    bool isListening() const;
    quint16 port() const;
    QString errorString() const;

signals:
    // A request's reply has been handed to its socket.
    void replied(const HttpRequest &request);

private:
    bool startListening(QTcpServer *server, const QHostAddress &address, quint16 port);
    void acceptPending();
    void serve(QTcpSocket *socket);

    Handler m_handler;
    QTcpServer *m_server = nullptr;
    QString m_error;
};
