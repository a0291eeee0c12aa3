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
class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // The URL is sent as given (already encoded where it needs to be).
    void Get(const QString &url);
    // A POST with an empty body: every parameter stands in the URL.
    void Post(const QString &url);

signals:
    void PageReceived(const QString &url, int httpStatus, const HttpHeaders &headers,
                      const QByteArray &content);
    // The request ended, answered or not.
    void RequestEnded();

protected:
    virtual void prepareRequest(QNetworkRequest &request);

private:
    void start(const QString &url, bool post);
    void finished(QNetworkReply *reply, const QString &url);

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_pending;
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
