#include "Notices.h"

#include "App.h"
#include "Code.h"
#include "DbConnection.h"
#include "Desktop.h"
#include "Message.h"
#include "Numbers.h"
#include "ServiceHosts.h"

#include <QPlainTextEdit>

namespace {

// A notice is a few hundred bytes. A longer reply is dropped without a word:
// notices are a background matter.
constexpr qint64 kNoticeLimit = 64 * 1024;

} // namespace

Install::Install()
{
    setReplyLimit(kNoticeLimit);
    connect(this, &HttpClient::PageReceived, this, &Install::Event_PageReceived);
    connect(this, &HttpClient::RequestEnded, this, &QObject::deleteLater);
}

void Install::Event_PageReceived(const QString &, int, const HttpHeaders &, const QByteArray &) {}

GetMessage::GetMessage()
{
    setReplyLimit(kNoticeLimit);
    connect(this, &HttpClient::PageReceived, this, &GetMessage::Event_PageReceived);
    connect(this, &HttpClient::RequestEnded, this, &QObject::deleteLater);
}

GetMessage::~GetMessage() = default;

// The reply: the notice number, the link, then the notice text; lines end
// with LF or CR. The status and headers are not looked at.
void GetMessage::Event_PageReceived(const QString &, int, const HttpHeaders &, const QByteArray &content)
{
    const QChar cr(13);
    QString text = QString::fromUtf8(content);
    text.replace(QChar(10), cr);

    const std::int32_t n = ToInt32(TextToNumber(text.section(cr, 0, 0)));
    const QString link = text.section(cr, 1, 1);
    // Counted from the number's own decimal text, not from the first line.
    const qsizetype start = NumberToText(n).size() + 1 + link.size() + 2;
    const QString body = start - 1 < text.size() ? text.mid(start - 1) : QString();

    if (!(Code::MessageFileID < n))
        return;

    db = std::make_unique<DbConnection>();
    db->setDatabaseFile(Code::fGlobalDB);
    if (db->connect()) {
        db->sqlExecute(QStringLiteral("Update Settings Set LastMessageID=") + NumberToText(n));
        db->commit();
    } else {
        ShowAlert(QStringLiteral("GetMessage.PageReceived can't open database file."));
    }

    // The newest notice of a new installation is only recorded.
    if (!Code::FirstRun) {
        auto *window = new Message();
        window->URL = link;
        window->efMessage()->setPlainText(body);
        window->show();
    }
}

void App::HitInstallPage()
{
    // Nothing keeps the request: it deletes itself once it has ended.
    auto *request = new Install();
    request->Get(QStringLiteral("http://") + Hosts().maker
                 + QStringLiteral("/downloads/tavrin-install.txt?Source=Tavrin-OSX"));
}
