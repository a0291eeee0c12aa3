#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;

using HttpHeaders = QList<QNetworkReply::RawHeaderPair>;

// An asynchronous HTTP client that reports each reply once, whatever its
// status. No event is raised when no reply arrived (refused, unknown host, TLS
// failure). Redirects are not followed. A new request cancels an earlier one
// that has not been answered yet.
//
// A reply's body is bounded: the transfer is aborted as soon as the body
// passes the client's limit, or its Content-Length says it will, and the
// client raises ReplyTooLarge instead of PageReceived. While a reply comes in
// the client holds at most the limit plus one read chunk of it. Bodies are
// asked for and delivered as sent, never unpacked.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    // The limit of a client that sets none of its own.
    static constexpr qint64 DefaultReplyLimit = 16 * 1024 * 1024;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // The URL is sent as given (already encoded where it needs to be).
    void Get(const QString &url);
    // A POST with an empty body: every parameter stands in the URL.
    void Post(const QString &url);

    // The most body bytes a reply may have.
    void setReplyLimit(qint64 bytes);
    qint64 replyLimit() const { return m_replyLimit; }

signals:
    void PageReceived(const QString &url, int httpStatus, const HttpHeaders &headers,
                      const QByteArray &content);
    // The reply's body passed limit: the transfer was aborted and its bytes
    // dropped.
    void ReplyTooLarge(const QString &url, qint64 limit);
    // The request ended, answered or not.
    void RequestEnded();

protected:
    virtual void prepareRequest(QNetworkRequest &request);

private:
    void start(const QString &url, bool post);
    bool takeBody(QNetworkReply *reply, const QString &url);
    void finished(QNetworkReply *reply, const QString &url);
    void refuse(QNetworkReply *reply, const QString &url);
    void cancel(QNetworkReply *reply);

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_pending;
    QByteArray m_body; // of the pending reply, as far as it has arrived
    qint64 m_replyLimit = DefaultReplyLimit;
};

// The same over TLS. Certificates are always verified against the system's
// CAs plus any extra CA given here.
class HttpsClient : public HttpClient
{
    Q_OBJECT
public:
    explicit HttpsClient(QObject *parent = nullptr);
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates);
    // Loads extra CAs from a PEM file; false when it holds none.
    bool addExtraCaFile(const QString &path);

protected:
    void prepareRequest(QNetworkRequest &request) override;

private:
    QList<QSslCertificate> m_extraCas;
};
