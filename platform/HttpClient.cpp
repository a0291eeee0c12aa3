#include "HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

HttpClient::HttpClient(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    // A manager of its own: connections and their TLS settings are not shared
    // with other clients.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient()
{
    if (m_pending) {
        m_pending->disconnect(this);
        m_pending->abort();
    }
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
        earlier->disconnect(this);
        earlier->abort();
        earlier->deleteLater();
    }
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    prepareRequest(request);
    QNetworkReply *reply;
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = m_manager->post(request, QByteArray());
    } else {
        reply = m_manager->get(request);
    }
    m_pending = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { finished(reply, url); });
}

void HttpClient::finished(QNetworkReply *reply, const QString &url)
{
    if (m_pending == reply)
        m_pending = nullptr;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        emit PageReceived(url, status.toInt(), reply->rawHeaderPairs(), reply->readAll());
    emit RequestEnded();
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
