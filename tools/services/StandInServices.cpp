/*
 * Runs two loopback HTTP servers: one over TLS answered by answerFinance, and one in plain HTTP
 * answered by answerWeb. Each request first passes through record, which appends it to a bounded
 * log, emits requestArrived and looks up a scripted override by path. Only without an override is
 * it routed to the price CSV, the chart renderer, the notice text, the install counter or the
 * product page. The port and host getters report 0 or an empty string until start succeeds, and
 * stop tears both servers down.
 */
#include "StandInServices.h"

#include "ChartImage.h"
#include "PriceService.h"

#include <QBuffer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace {

// Cap on the request log. record drops the oldest entry before appending, so the log never exceeds
// this size.
constexpr qsizetype kMaxRecorded = 10000;

HttpReply reply(int status, const QByteArray &contentType, const QByteArray &body)
{
    HttpReply r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(contentType)));
    r.body = body;
    return r;
}

HttpReply notFound()
{
    return reply(404, "text/html; charset=utf-8", notFoundPage("Sorry the page you requested was not found."));
}

HttpReply methodNotAllowed(const QByteArray &allowed)
{
    HttpReply r = reply(405, "text/plain; charset=utf-8", "method not allowed\n");
    r.headers.append(qMakePair(QByteArray("Allow"), QByteArray(allowed)));
    return r;
}

HttpReply chartReply(const HttpRequest &request)
{
    if (request.method != "GET" && request.method != "POST")
        return methodNotAllowed("GET, POST");
    // Chart parameters come only from the query, so a request with any body is refused with 400
    // before parsing.
    if (!request.body.isEmpty())
        return reply(400, "text/plain; charset=utf-8", "the parameters belong in the query; the body must be empty\n");
    const ChartParse parse = parseChartQuery(request.query);
    QString reason = parse.reason;
    QImage image;
    // A parse failure keeps the parser's reason, and a drawing failure lets drawChart fill it in.
    // Either way a null image becomes a 400 carrying that text.
    if (parse.ok)
        image = drawChart(parse.chart, &reason);
    if (image.isNull())
        return reply(400, "text/plain; charset=utf-8", reason.toUtf8() + '\n');
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is encoded into memory through the buffer; no file is written.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return reply(200, "image/png", png);
}

const QByteArray kProductPage =
    "<!DOCTYPE html>\n"
    "<html><head><title>Tavrin</title></head>\n"
    "<body><h1>Tavrin</h1>\n"
    "<p>Charts a stock's price history beside its Fractal Dimension Index.</p>\n"
    "</body></html>\n";

} // namespace

StandInServices::StandInServices(QObject *parent) : QObject(parent) {}

StandInServices::~StandInServices() = default;

bool StandInServices::start(const Options &options)
{
    // Stopping first lets start be called again to replace running servers.
    stop();
    if (!options.address.isLoopback()) {
        m_error = QStringLiteral("refusing to listen on %1: loopback only").arg(options.address.toString());
        return false;
    }
    QFile certFile(options.certFile);
    QFile keyFile(options.keyFile);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1 or %2").arg(options.certFile, options.keyFile);
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    // Only an RSA key in PEM form is accepted. Anything else comes back null and fails the check
    // below.
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        m_error = QStringLiteral("no certificate in %1 or no RSA key in %2").arg(options.certFile, options.keyFile);
        return false;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // Clients are not asked for certificates.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);

    m_address = options.address;
    // Both servers are children of this object and their handlers capture this. stop deletes them.
    m_finance = new HttpServer([this](const HttpRequest &r) { return answerFinance(r); }, this);
    m_web = new HttpServer([this](const HttpRequest &r) { return answerWeb(r); }, this);
    // If either listen fails, stop deletes both servers so nothing is left half started, and
    // m_error keeps the reason for errorString.
    if (!m_finance->listenTls(m_address, options.financePort, tls)) {
        m_error = QStringLiteral("finance service: ") + m_finance->errorString();
        stop();
        return false;
    }
    connect(m_finance, &HttpServer::replied, this, [this](const HttpRequest &r) {
        emit replied({QStringLiteral("finance"), r.method, r.target, r.body});
    });
    connect(m_web, &HttpServer::replied, this, [this](const HttpRequest &r) {
        emit replied({QStringLiteral("web"), r.method, r.target, r.body});
    });
    if (!m_web->listen(m_address, options.webPort)) {
        m_error = QStringLiteral("web service: ") + m_web->errorString();
        stop();
        return false;
    }
    // m_error is cleared only on success, so after a failed start errorString still explains the
    // failure.
    m_error.clear();
    return true;
}

void StandInServices::stop()
{
    // Nulling the pointers makes isRunning false and the port getters return 0.
    delete m_finance;
    m_finance = nullptr;
    delete m_web;
    m_web = nullptr;
}

bool StandInServices::isRunning() const
{
    return m_finance && m_finance->isListening() && m_web && m_web->isListening();
}

QString StandInServices::errorString() const
{
    return m_error;
}

quint16 StandInServices::financePort() const
{
    return m_finance ? m_finance->port() : 0;
}

quint16 StandInServices::webPort() const
{
    return m_web ? m_web->port() : 0;
}

QString StandInServices::host(quint16 port) const
{
    // Port 0 means the service is not running; that gives an empty string rather than an address.
    return port == 0 ? QString() : m_address.toString() + u':' + QString::number(port);
}

QString StandInServices::financeHost() const
{
    return host(financePort());
}

QString StandInServices::chartHost() const
{
    return host(webPort());
}

QString StandInServices::makerHost() const
{
    return host(webPort());
}

void StandInServices::setNotice(const QByteArray &notice)
{
    m_notice = notice;
    m_hasNotice = true;
}

void StandInServices::clearNotice()
{
    m_notice.clear();
    m_hasNotice = false;
}

int StandInServices::installHits() const
{
    return m_installHits;
}

QList<StandInServices::Request> StandInServices::requests() const
{
    return m_requests;
}

QList<StandInServices::Request> StandInServices::requests(const QByteArray &path) const
{
    QList<Request> out;
    for (const Request &request : m_requests) {
        // Matches the exact target or the target followed by a query, so "/chart" matches
        // "/chart?x=1" but not "/charts".
        if (request.target == path || request.target.startsWith(path + '?'))
            out.append(request);
    }
    return out;
}

void StandInServices::clearRequests()
{
    m_requests.clear();
}

void StandInServices::setOverride(const QByteArray &path, const HttpReply &reply)
{
    m_overrides.insert(path, reply);
}

void StandInServices::clearOverride(const QByteArray &path)
{
    m_overrides.remove(path);
}

void StandInServices::clearOverrides()
{
    m_overrides.clear();
}

bool StandInServices::record(const QString &service, const HttpRequest &request, HttpReply *overridden)
{
    // Oldest dropped first, so a long-running instance stays bounded.
    if (m_requests.size() >= kMaxRecorded)
        m_requests.removeFirst();
    // The request is logged and signalled before the override lookup, so scripted replies still
    // appear in requests().
    m_requests.append({service, request.method, request.target, request.body});
    emit requestArrived(m_requests.constLast());
    // Overrides are keyed by path without the query and apply to both services. A scripted reply
    // skips every path and method check in the answer methods.
    const auto it = m_overrides.constFind(request.path);
    if (it == m_overrides.constEnd())
        return false;
    *overridden = it.value();
    return true;
}

HttpReply StandInServices::answerFinance(const HttpRequest &request)
{
    HttpReply scripted;
    if (record(QStringLiteral("finance"), request, &scripted))
        return scripted;
    // Path is checked before method. Any unknown path gives 404 whatever the method, and a non-GET
    // request to /table.csv gives 405.
    if (request.path != "/table.csv")
        return notFound();
    if (request.method != "GET")
        return methodNotAllowed("GET");
    const PriceHistoryReply prices = priceHistoryReply(request.query);
    return reply(prices.status, prices.contentType, prices.body);
}

HttpReply StandInServices::answerWeb(const HttpRequest &request)
{
    HttpReply scripted;
    if (record(QStringLiteral("web"), request, &scripted))
        return scripted;
    if (request.path == "/chart")
        return chartReply(request);

    const bool maker = request.path == "/downloads/tavrin-update.txt"
        || request.path == "/downloads/tavrin-install.txt" || request.path == "/tavrin";
    if (!maker)
        return notFound();
    if (request.method != "GET")
        return methodNotAllowed("GET");
    if (request.path == "/downloads/tavrin-update.txt")
        return m_hasNotice ? reply(200, "text/plain", m_notice) : notFound();
    if (request.path == "/downloads/tavrin-install.txt") {
        // At most one hit is counted per request, however many Source keys it carries, with or
        // without a value. The reply is OK either way.
        for (const QueryItem &item : splitQuery(request.query)) {
            if (item.key == "Source") {
                ++m_installHits;
                break;
            }
        }
        return reply(200, "text/plain", "OK\n");
    }
    // Only /tavrin reaches this point.
    return reply(200, "text/html; charset=utf-8", kProductPage);
}
