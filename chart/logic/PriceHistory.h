#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

class TextReader;

// The series the user asked for with the radio buttons.
enum class Interval { None, Daily, Weekly, Monthly };

// "d", "w", "m", or "" for None.
QString IntervalLetter(Interval interval);

// The price-history CSV request for one symbol, from 1 January 2000 to today.
// The symbol is percent-encoded as a query value, so nothing typed into the
// symbol field can add a parameter or end the URL.
QString PriceHistoryUrl(const QString &host, const QString &symbol, Interval interval, const QDate &today);

// Dates and adjusted closes of a price-history reply, oldest first.
struct ParsedHistory
{
    // Why reading stopped. ShortRow (a row of fewer than seven fields: an
    // error page, a cut-off reply, a blank line) is to be reported to the user;
    // EmptyDate stops silently.
    enum class Stop { End, ShortRow, EmptyDate };

    QStringList dates;
    std::vector<double> prices;
    Stop stop = Stop::End;
};

// Reads a reply whose rows run newest first: the header line is skipped, and
// each row gives its first field (the date) and its seventh (the adjusted
// close). At least one row is read. The rows read before a stop are kept.
ParsedHistory ParsePriceHistory(TextReader &reader);
