#pragma once

#include "HttpReplyParser.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTimer>

#include <memory>

// An asynchronous HTTP/1.0 client that reports each reply once, whatever its
// status. It sends one request per connection, the target as the URL gives it,
// and reads the reply until the server closes the connection or the announced
// length has arrived. Redirects are not followed and nothing is unpacked. A
// new request cancels an earlier one that has not ended yet.
//
// Every part of a reply is bounded (HttpReplyParser): past a limit the
// connection is dropped at once and the client raises HeadersTooLarge or
// ReplyTooLarge instead of PageReceived. So is its time (Timeouts). No event
// but RequestEnded is raised when no whole reply arrived: refused, unknown
// host, a TLS failure, a reply that is not HTTP/1.x, a transfer broken off
// before its end, or one that took too long.
//
// The events of a request are raised from the event loop, never from inside
// a socket's own signals, so a handler may run a modal dialog, start the next
// request or delete the client. Each request ends exactly once: RequestEnded
// comes after its other event, and before anything of a later request.
//
// HttpClient speaks plain HTTP and takes only http URLs; HttpsClient speaks
// only TLS and takes only https URLs. Any other URL is no request.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    // The body limit of a client that sets none of its own.
    static constexpr qint64 DefaultReplyLimit = 16 * 1024 * 1024;

    // How long a request may take, in milliseconds: to connect (and over TLS
    // to finish the handshake), between two bytes of the reply, and in all.
    struct Timeouts
    {
        int connectMs = 20 * 1000;
        int idleMs = 30 * 1000;
        int wholeMs = 2 * 60 * 1000;
    };

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // The URL's path and query go out encoded as QUrl encodes them.
    void Get(const QString &url);
    // A POST with an empty body: every parameter stands in the URL.
    void Post(const QString &url);

    // The most body bytes a reply may have.
    void setReplyLimit(qint64 bytes);
    qint64 replyLimit() const { return m_replyLimit; }

    void setTimeouts(const Timeouts &timeouts) { m_timeouts = timeouts; }

signals:
    void PageReceived(const QString &url, int httpStatus, const HttpHeaders &headers,
                      const QByteArray &content);
    // The reply's body passed limit: the connection was dropped and its bytes
    // with it.
    void ReplyTooLarge(const QString &url, qint64 limit);
    // The reply's status line or headers passed one of HttpReplyParser's
    // limits: the connection was dropped.
    void HeadersTooLarge(const QString &url);
    // The request ended, answered or not.
    void RequestEnded();

protected:
    HttpClient(const QString &scheme, QObject *parent);

    // A new socket for a request, not yet connected. A QSslSocket is
    // connected encrypted, and the request goes out once it is.
    virtual QAbstractSocket *newSocket();

private:
    void start(const QString &url, bool post);
    // Ends the open request, if any, as cancelled.
    void cancel();
    void sendRequest();
    void readReply();
    void connectionEnded(QAbstractSocket::SocketError error);
    void timedOut();
    // The reply is decided: reading stops now, the events follow from the
    // event loop.
    void decide(HttpReplyParser::Result result);
    void report(quint64 number);
    void dropConnection();

    QString m_scheme;
    qint64 m_replyLimit = DefaultReplyLimit;
    Timeouts m_timeouts;
    quint64 m_requestNumber = 0; // of the latest request
    bool m_open = false;         // the latest request has not ended yet
    QString m_url;
    QByteArray m_request;
    QAbstractSocket *m_socket = nullptr;
    int m_connectionWatch = -1; // see watchConnection()
    std::unique_ptr<HttpReplyParser> m_parser;
    HttpReplyParser::Result m_result = HttpReplyParser::Result::NeedMore;
    QTimer m_stepTimer;  // connecting, then the wait for the next byte
    QTimer m_wholeTimer; // the whole request
};

// The same over TLS. Certificates are always verified, host name included,
// against the system's CAs plus any extra CA given here. Without an extra CA
// the system's CAs are looked up as a handshake needs them; with one, the
// system's list is read once a run, when the first extra CA is given.
class HttpsClient : public HttpClient
{
    Q_OBJECT
public:
    explicit HttpsClient(QObject *parent = nullptr);
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates);
    // Loads extra CAs from a PEM file; false when it holds none.
    bool addExtraCaFile(const QString &path);

protected:
    QAbstractSocket *newSocket() override;

private:
    QList<QSslCertificate> m_extraCas;
};
