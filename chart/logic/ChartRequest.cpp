#include "ChartRequest.h"

#include "Dates.h"
#include "Numbers.h"
#include "TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Percent-encodes, as UTF-8, every character of a query value that could end
// it, add a parameter or be taken as an escape, and those listed in extra.
// "&" and spaces are the caller's: a title writes them as EncodeURL does.
QString EscapeUnsafe(const QString &text, const char *extra = "")
{
    static const char hex[] = "0123456789ABCDEF";
    QString result;
    const QByteArray utf8 = text.toUtf8();
    result.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unsafe = byte < 0x20 || byte >= 0x7F || c == '#' || c == '?' || c == '=' || c == '%'
                            || std::strchr(extra, c);
        if (unsafe) {
            result += QLatin1Char('%');
            result += QLatin1Char(hex[byte >> 4]);
            result += QLatin1Char(hex[byte & 0x0F]);
        } else {
            result += QLatin1Char(c);
        }
    }
    return result;
}

// The service takes a field of digits then ":" ("1:", "12:") for the start
// of an axis's labels.
bool ReadsAsAxisMarker(const QString &label)
{
    return label.size() >= 2 && label.endsWith(QLatin1Char(':'))
           && std::all_of(label.cbegin(), label.cend() - 1, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// An x-axis label, whole within its field: the service splits the decoded
// list at "|", which no escape survives, so a "|" is written as "/"; and a
// label that would read as an axis marker ends in ";" instead of ":".
QString EscapeLabel(QString label)
{
    label.replace(QLatin1Char('|'), QLatin1Char('/'));
    if (ReadsAsAxisMarker(label))
        label.back() = QLatin1Char(';');
    return EscapeUnsafe(label, "&+ ");
}

QString ChartValue(double value)
{
    return FormatNumber(value, QStringLiteral("#.00"));
}

} // namespace

int ChartSpanStart(int count)
{
    const int last = count - 1;
    const int start = last - 100 + 1;
    return start < 0 ? 0 : start;
}

QString PriceChartUrl(const QString &host, const std::vector<double> &prices, const QString &title)
{
    if (prices.size() < 2)
        return {};
    const int count = int(prices.size());
    const int start = ChartSpanStart(count);

    double minimum = 999999999999.0;
    double maximum = 0.0;
    for (int k = start; k < count; ++k) {
        const double price = prices[std::size_t(k)];
        if (price > maximum)
            maximum = price;
        if (price < minimum)
            minimum = price;
    }
    minimum = std::floor(minimum);
    maximum = std::ceil(maximum);
    const double step = (maximum - minimum) / 5.0;

    const QString labelPattern = QStringLiteral("###0.0");
    const QStringList labels = {
        FormatNumber(minimum, labelPattern),
        FormatNumber(minimum + step, labelPattern),
        FormatNumber(minimum + step * 2.0, labelPattern),
        FormatNumber(minimum + step * 3.0, labelPattern),
        FormatNumber(minimum + step * 4.0, labelPattern),
        FormatNumber(maximum, labelPattern),
    };

    QStringList values;
    values.reserve(count - start);
    for (int k = start; k < count; ++k)
        values.append(ChartValue(prices[std::size_t(k)]));

    return QStringLiteral("http://") + host + QStringLiteral("/chart?")
        + QStringLiteral("cht=lc")
        + QStringLiteral("&chtt=") + title
        + QStringLiteral("&chts=000000,12")
        + QStringLiteral("&chxt=y")
        + QStringLiteral("&chs=500x250")
        + QStringLiteral("&chma=40,5,10,15")
        + QStringLiteral("&chco=00FF00")
        + QStringLiteral("&chds=") + NumberToText(minimum) + QLatin1Char(',') + NumberToText(maximum)
        + QStringLiteral("&chxl=0:|") + labels.join(QLatin1Char('|'))
        + QStringLiteral("&chxs=0,000000,11,0,lt")
        + QStringLiteral("&chd=t:") + values.join(QLatin1Char(','));
}

QString PriceChartTitle(bool yahooData, const QString &symbol, const QString &fileName)
{
    if (yahooData)
        return EscapeUnsafe(symbol, "&");
    const int point = int(fileName.indexOf(QLatin1Char('.')));
    const QString name = point < 0 ? fileName : fileName.left(point);
    return TextHelpers::EncodeURL(EscapeUnsafe(name));
}

QString FdiChartUrl(const QString &host, const QStringList &dates, const std::vector<double> &fdi, bool yahooData,
                    Interval interval)
{
    // The two series run in step; never read past the shorter one.
    const int count = int(std::min<qsizetype>(dates.size(), qsizetype(fdi.size())));
    if (count < 2)
        return {};
    const int last = count - 1;
    const int start = ChartSpanStart(count);

    // One field per point, so that each label stands under its own point.
    QStringList labels;
    labels.reserve(count - start);
    int counter = 0;
    for (int k = start; k <= last; ++k) {
        ++counter;
        if (counter == 10 && k < last - 5) {
            labels.append(EscapeLabel(ParseDate(dates.at(k), yahooData, interval)));
            counter = 0;
        } else {
            labels.append(QString());
        }
    }

    // A flat window's negative infinity would not read as a number.
    const auto fdiValue = [](double value) {
        return ChartValue(std::isfinite(value) ? value : 0.0);
    };
    QStringList values;
    values.reserve(count - start);
    for (int k = start; k <= last; ++k)
        values.append(fdiValue(fdi[std::size_t(k)]));

    return QStringLiteral("http://") + host + QStringLiteral("/chart?")
        + QStringLiteral("cht=lc")
        + QStringLiteral("&chxt=x,y")
        + QStringLiteral("&chs=500x150")
        + QStringLiteral("&chma=40,5,10,5")
        + QStringLiteral("&chm=r,0000FF,0,0.8233,0.8433|r,CA08FA,0,0.1567,0.1767")
        + QStringLiteral("&chco=FF0000")
        + QStringLiteral("&chds=1.30,1.60")
        + QStringLiteral("&chxl=0:|") + labels.join(QLatin1Char('|'))
        + QStringLiteral("&chxr=1,1.30,1.60,0.10")
        + QStringLiteral("&chxs=0,000000,11,0,lt|1,000000,11,0,lt")
        + QStringLiteral("&chd=t:") + values.join(QLatin1Char(','));
}

QString ParseDate(const QString &dateText, bool yahooData, Interval interval)
{
    if (yahooData || YahooFormat(dateText)) {
        // YYYY-MM-DD
        const QString month = TextHelpers::MonthName(dateText.mid(5, 2));
        switch (interval) {
        case Interval::Daily:
            return month + QLatin1Char('-') + NumberToText(TextToNumber(dateText.right(2)));
        case Interval::Weekly:
        case Interval::Monthly:
            return month + QLatin1Char('-') + dateText.mid(2, 2);
        case Interval::None:
            break;
        }
        return {};
    }
    if (const std::optional<QDate> date = DateFromText(dateText))
        return NumberToText(date->month()) + QLatin1Char('/') + NumberToText(date->day());
    return dateText.left(5);
}

bool YahooFormat(const QString &dateText)
{
    return dateText.size() >= 8 && dateText.at(4) == QLatin1Char('-') && dateText.at(7) == QLatin1Char('-');
}
