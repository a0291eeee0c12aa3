#include "HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <utility>

namespace {

// The most a reply buffers before the client takes it: beyond it Qt stops
// reading the socket, so a fast server cannot run ahead of the limit check.
constexpr qint64 kReadChunk = 64 * 1024;

} // namespace

HttpClient::HttpClient(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    // A manager of its own: connections and their TLS settings are not shared
    // with other clients.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient()
{
    if (m_pending)
        cancel(m_pending);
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

void HttpClient::prepareRequest(QNetworkRequest &) {}

void HttpClient::start(const QString &url, bool post)
{
    if (m_pending) {
        QNetworkReply *earlier = m_pending;
        m_pending = nullptr;
        cancel(earlier);
    }
    m_body.clear();
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Bodies as sent: the limit counts the bytes that arrive, and no packed
    // body swells in the client (Qt unpacks only what it asked to be packed).
    request.setRawHeader("Accept-Encoding", "identity");
    prepareRequest(request);
    QNetworkReply *reply;
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = m_manager->post(request, QByteArray());
    } else {
        reply = m_manager->get(request);
    }
    m_pending = reply;
    reply->setReadBufferSize(kReadChunk);
    // The headers may announce a body over the limit before any of it comes.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, url] { takeBody(reply, url); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, url] { takeBody(reply, url); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { finished(reply, url); });
}

// Moves what has arrived of the body into m_body, or refuses the reply when
// it is or will be over the limit. False when it was refused.
bool HttpClient::takeBody(QNetworkReply *reply, const QString &url)
{
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 available = reply->bytesAvailable();
    if ((announced.isValid() && announced.toLongLong() > m_replyLimit) || m_body.size() + available > m_replyLimit) {
        refuse(reply, url);
        return false;
    }
    if (available > 0)
        m_body += reply->read(available);
    return true;
}

void HttpClient::finished(QNetworkReply *reply, const QString &url)
{
    if (!takeBody(reply, url))
        return;
    if (m_pending == reply)
        m_pending = nullptr;
    reply->deleteLater();
    const QByteArray body = std::exchange(m_body, QByteArray());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        emit PageReceived(url, status.toInt(), reply->rawHeaderPairs(), body);
    emit RequestEnded();
}

void HttpClient::refuse(QNetworkReply *reply, const QString &url)
{
    if (m_pending == reply)
        m_pending = nullptr;
    cancel(reply);
    m_body.clear();
    emit ReplyTooLarge(url, m_replyLimit);
    emit RequestEnded();
}

void HttpClient::cancel(QNetworkReply *reply)
{
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

HttpsClient::HttpsClient(QObject *parent) : HttpClient(parent) {}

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

void HttpsClient::prepareRequest(QNetworkRequest &request)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_extraCas.isEmpty())
        configuration.addCaCertificates(m_extraCas);
    request.setSslConfiguration(configuration);
}
