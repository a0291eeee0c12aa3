/*
 * Small text helpers: a month number as a short English name, and a minimal escape for a query
 * value.
 */
#include "TextHelpers.h"

#include <array>

namespace TextHelpers {

QString MonthName(const QString &month)
{
    static const std::array<const char *, 12> names = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        // The month must match the zero-padded form exactly, so "3" or "003" give an empty result.
        if (month == QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')))
            return QString::fromLatin1(names[size_t(i)]);
    }
    return {};
}

QString EncodeURL(const QString &s)
{
    QString result = s;
    result.replace(QLatin1Char('&'), QStringLiteral("%26"));
    result.replace(QLatin1Char(' '), QLatin1Char('+'));
    return result;
}

} // namespace TextHelpers
