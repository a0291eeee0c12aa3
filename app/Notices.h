#pragma once

#include "HttpClient.h"

#include <memory>

class DbConnection;

// The install notice: sent once, its reply ignored. Deletes itself when its
// request has ended.
class Install : public HttpClient
{
    Q_OBJECT
public:
    Install();
    void Event_PageReceived(const QString &url, int httpStatus, const HttpHeaders &headers,
                            const QByteArray &content);
};

// The update-notice request and its reply handler. Deletes itself when its
// request has ended.
class GetMessage : public HttpClient
{
    Q_OBJECT
public:
    GetMessage();
    ~GetMessage() override;
    void Event_PageReceived(const QString &url, int httpStatus, const HttpHeaders &headers,
                            const QByteArray &content);

    std::unique_ptr<DbConnection> db;
};
