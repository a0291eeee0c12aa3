#include "Dates.h"

#include <QRegularExpression>

namespace {

// M/d/yyyy or M/d/yy. Read by hand because QDate takes "yy" as 19yy, which
// would also refuse 2/29/00.
QDate fromSlashForm(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4}|[0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    int year = match.captured(3).toInt();
    if (match.capturedLength(3) == 2)
        year += year < 50 ? 2000 : 1900;
    return QDate(year, match.captured(1).toInt(), match.captured(2).toInt());
}

} // namespace

std::optional<QDate> DateFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // With a format, QDate reads English month names whatever the locale.
    const QDate candidates[] = {
        QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd")),
        fromSlashForm(trimmed),
        QDate::fromString(trimmed, QStringLiteral("MMMM d, yyyy")),
        QDate::fromString(trimmed, QStringLiteral("MMM d, yyyy")),
    };
    for (const QDate &date : candidates) {
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}
