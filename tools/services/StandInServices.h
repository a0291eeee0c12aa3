#pragma once

#include "HttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

// Loopback stand-ins for the services Tavrin talks to:
// - finance (HTTPS): GET /table.csv, the price histories (PriceService.h);
// - web (plain HTTP), one host for the chart service and the maker's site:
//   POST or GET /chart (ChartImage.h), GET /downloads/tavrin-update.txt (the
//   notice text set here), GET /downloads/tavrin-install.txt (counted), and
//   GET /tavrin (the product page).
// Every request is recorded; a scripted reply can replace any path's answer.
class StandInServices : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QHostAddress address = QHostAddress(QHostAddress::LocalHost); // loopback only
        quint16 financePort = 0; // 0: any free port
        quint16 webPort = 0;
        QString certFile = QStringLiteral(TAVRIN_SERVICES_CERT_FILE);
        QString keyFile = QStringLiteral(TAVRIN_SERVICES_KEY_FILE);
    };

    struct Request
    {
        QString service;   // "finance" or "web"
        QByteArray method;
        QByteArray target; // path and query as they arrived
        QByteArray body;
    };

    explicit StandInServices(QObject *parent = nullptr);
    ~StandInServices() override;

    bool start(const Options &options);
    bool start() { return start(Options()); }
    void stop();
    bool isRunning() const;
    QString errorString() const;

    quint16 financePort() const;
    quint16 webPort() const;
    // "127.0.0.1:PORT", for the host settings.
    QString financeHost() const;
    QString chartHost() const;
    QString makerHost() const;

    // The body of /downloads/tavrin-update.txt, sent as given; until a notice
    // is set (or after clearNotice) that path answers 404.
    void setNotice(const QByteArray &notice);
    void clearNotice();
    // GETs of /downloads/tavrin-install.txt carrying the query key "Source".
    int installHits() const;

    QList<Request> requests() const;
    QList<Request> requests(const QByteArray &path) const;
    void clearRequests();

    // Answers every request for the path (without query) with reply, on
    // either service, until cleared.
    void setOverride(const QByteArray &path, const HttpReply &reply);
    void clearOverride(const QByteArray &path);
    void clearOverrides();

signals:
    // A request has been read in whole; it is answered right after.
    void requestArrived(const StandInServices::Request &request);
    // Its reply has been handed to the socket.
    void replied(const StandInServices::Request &request);

private:
    HttpReply answerFinance(const HttpRequest &request);
    HttpReply answerWeb(const HttpRequest &request);
    bool record(const QString &service, const HttpRequest &request, HttpReply *overridden);
    QString host(quint16 port) const;

    HttpServer *m_finance = nullptr;
    HttpServer *m_web = nullptr;
    QHostAddress m_address;
    QString m_error;
    QByteArray m_notice;
    bool m_hasNotice = false;
    int m_installHits = 0;
    QList<Request> m_requests;
    QHash<QByteArray, HttpReply> m_overrides;
};
