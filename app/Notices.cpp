#include "Notices.h"

#include "App.h"
#include "DbConnection.h"

Install::Install()
{
    connect(this, &HttpClient::PageReceived, this, &Install::Event_PageReceived);
    connect(this, &HttpClient::RequestEnded, this, &QObject::deleteLater);
}

void Install::Event_PageReceived(const QString &, int, const HttpHeaders &, const QByteArray &) {}

GetMessage::GetMessage()
{
    connect(this, &HttpClient::PageReceived, this, &GetMessage::Event_PageReceived);
    connect(this, &HttpClient::RequestEnded, this, &QObject::deleteLater);
}

GetMessage::~GetMessage() = default;

void GetMessage::Event_PageReceived(const QString &, int, const HttpHeaders &, const QByteArray &) {}

void App::HitInstallPage() {}
