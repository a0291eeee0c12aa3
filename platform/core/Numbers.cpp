/*
 * Writes doubles as text, either by a small digit pattern or in shortest form, reads a number from
 * the front of a text, and clamps doubles into 32-bit integers. Values that are not finite are
 * written as nan, inf or -inf. TextToNumber finds the numeric prefix itself before the C locale
 * reads it, so trailing text is ignored and text without digits reads as 0.
 */
#include "Numbers.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct Pattern {
    int minIntegerDigits = 1;
    int decimals = 0;
};

// Only the zeros before the point set the integer width, and every character after the point
// counts as a decimal: "#,##0.00" gives width 1 and 2 decimals.
Pattern parsePattern(const QString &pattern)
{
    Pattern p;
    const int point = pattern.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? pattern : pattern.left(point);
    p.minIntegerDigits = int(integerPart.count(QLatin1Char('0')));
    p.decimals = point < 0 ? 0 : int(pattern.size() - point - 1);
    return p;
}

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
}

} // namespace

QString FormatNumber(double value, const QString &pattern)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const Pattern p = parsePattern(pattern);
    // The magnitude is padded before the sign goes on, so -3.14159 with "00.0" becomes "3.1", then
    // "03.1", then "-03.1".
    QString text = QString::number(std::fabs(value), 'f', p.decimals);
    const int point = text.indexOf(QLatin1Char('.'));
    const int integerDigits = point < 0 ? int(text.size()) : point;
    const int wanted = std::max(p.minIntegerDigits, 1);
    if (integerDigits < wanted)
        text.prepend(QString(wanted - integerDigits, QLatin1Char('0')));
    // A negative value that rounds to all zeros stays unsigned: -0.004 with "0.00" gives "0.00",
    // not "-0.00".
    const bool roundsToZero = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('0') || c == QLatin1Char('.');
    });
    if (value < 0 && !roundsToZero)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString NumberToText(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // This test also matches -0.0, so it comes out as "0" too.
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString NumberToText(int value)
{
    return QString::number(value);
}

double TextToNumber(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text.at(i).isSpace())
        ++i;
    const int begin = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    const auto digitsFrom = [&](int from) {
        int k = from;
        while (k < n && text.at(k).unicode() >= '0' && text.at(k).unicode() <= '9')
            ++k;
        return k;
    };
    int end = digitsFrom(i);
    int mantissaDigits = end - i;
    // A point joins the number only when digits follow it: "12." reads 12, and ".5" reads 0.5.
    if (end < n && text.at(end) == QLatin1Char('.')) {
        const int fractionEnd = digitsFrom(end + 1);
        mantissaDigits += fractionEnd - end - 1;
        if (fractionEnd - end - 1 > 0)
            end = fractionEnd;
    }
    // A lone sign or point, or text with no digits, reads as 0.
    if (mantissaDigits == 0)
        return 0.0;
    // The exponent is kept only when digits follow it, so "3e" reads 3 and " -1.5e3kg" reads
    // -1500.
    if (end < n && (text.at(end) == QLatin1Char('e') || text.at(end) == QLatin1Char('E'))) {
        int k = end + 1;
        if (k < n && (text.at(k) == QLatin1Char('+') || text.at(k) == QLatin1Char('-')))
            ++k;
        const int exponentEnd = digitsFrom(k);
        if (exponentEnd > k)
            end = exponentEnd;
    }
    return QLocale::c().toDouble(QStringView(text).mid(begin, end - begin));
}

// NaN gives 0, and values at or past either int32 end give that end. Every other value truncates
// toward zero: 2.9 gives 2, and -2.9 gives -2.
std::int32_t ToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}
