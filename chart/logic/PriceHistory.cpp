/*
 * Builds the price-history CSV request and turns its reply into dates and adjusted closes.
 * PriceHistoryUrl joins the host, the percent-encoded symbol, a fixed start date, today's month,
 * day and year, and the interval letter. ParsePriceHistory reads the reply's rows through a
 * TextReader and turns them round so the oldest point comes first.
 */
#include "PriceHistory.h"

#include "Numbers.h"
#include "TextFile.h"

#include <QUrl>

#include <algorithm>

QString IntervalLetter(Interval interval)
{
    switch (interval) {
    case Interval::Daily:
        return QStringLiteral("d");
    case Interval::Weekly:
        return QStringLiteral("w");
    case Interval::Monthly:
        return QStringLiteral("m");
    case Interval::None:
        break;
    }
    // Interval::None leaves the switch and gives an empty letter, so the g parameter goes out with
    // no value.
    return {};
}

QString PriceHistoryUrl(const QString &host, const QString &symbol, Interval interval, const QDate &today)
{
    const QString encodedSymbol = QString::fromLatin1(QUrl::toPercentEncoding(symbol));
    // Month and day go through the "00" number pattern, while the year uses the plain text form of
    // the number.
    return QStringLiteral("https://") + host + QStringLiteral("/table.csv?s=") + encodedSymbol
        + QStringLiteral("&a=01&b=01&c=2000")
        + QStringLiteral("&d=") + FormatNumber(today.month(), QStringLiteral("00"))
        + QStringLiteral("&e=") + FormatNumber(today.day(), QStringLiteral("00"))
        + QStringLiteral("&f=") + NumberToText(today.year())
        + QStringLiteral("&g=") + IntervalLetter(interval)
        + QStringLiteral("&ignore=.csv");
}

ParsedHistory ParsePriceHistory(TextReader &reader)
{
    ParsedHistory history;
    reader.readLine(); // header

    // Rows are collected newest first and turned round at the end.
    do {
        // The loop is a do-while, so a row is read even when the reader is at its end after the
        // header. An empty line splits into a single field and stops the loop as ShortRow.
        const QStringList fields = reader.readLine().split(QLatin1Char(','));
        if (fields.size() < 7) {
            history.stop = ParsedHistory::Stop::ShortRow;
            break;
        }
        if (fields.at(0).isEmpty()) {
            history.stop = ParsedHistory::Stop::EmptyDate;
            break;
        }
        history.dates.append(fields.at(0));
        history.prices.push_back(TextToNumber(fields.at(6)));
    } while (!reader.atEnd());

    // Both lists are reversed together, so each date keeps its price at the same index.
    std::reverse(history.dates.begin(), history.dates.end());
    std::reverse(history.prices.begin(), history.prices.end());
    return history;
}
