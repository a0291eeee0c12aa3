/*
 * Answers a price-history query with CSV text built from per-symbol data files in the Qt
 * resources. priceHistoryReply splits and checks the query and turns the start and end triples
 * into dates through rangeDate. It then fetches parsed rows through historyFor, which maps the
 * symbol with resourceFor and parses each file once with loadHistory. It keeps the rows inside the
 * range and either echoes them or groups them by week or month for foldPeriod. Every refusal
 * becomes a 404 HTML page from notFoundPage, with a reason naming the stage that refused.
 */
#include "PriceService.h"

#include "HttpServer.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QList>

#include <cmath>
#include <optional>

namespace {

// One parsed data line. The raw fields are kept so that output reproduces the file's text exactly;
// high, low and volume are parsed only for comparing and averaging.
struct Row
{
    QDate date;
    QList<QByteArray> fields; // the seven fields as written in the data
    double high = 0;
    double low = 0;
    double volume = 0;
};

using History = QList<Row>; // newest first, as in the files

const QByteArray kHeader = "Date,Open,High,Low,Close,Volume,Adj Close\n";

QString resourceFor(const QByteArray &symbol)
{
    // Lookup uses the upper-cased symbol, so "aapl" also hits. An unknown symbol yields an empty
    // QString, which historyFor treats as not found.
    static const QHash<QByteArray, QString> files = {
        {"AAPL", QStringLiteral(":/services/data/AAPL.csv")},
        {"MSFT", QStringLiteral(":/services/data/MSFT.csv")},
        {"SPY", QStringLiteral(":/services/data/SPY.csv")},
        {"^GSPC", QStringLiteral(":/services/data/SPX-index.csv")},
    };
    return files.value(symbol.toUpper());
}

History loadHistory(const QString &resource)
{
    History rows;
    QFile file(resource);
    // A resource that cannot be opened gives an empty history, not an error; it is cached like any
    // other and every query for it ends in the no-prices 404.
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Starts at 1 to skip the header. The empty piece after a trailing newline, and any line
    // without exactly seven fields or with an unparsable date, is dropped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).trimmed().split(',');
        if (fields.size() != 7)
            continue;
        Row row;
        row.date = QDate::fromString(QString::fromLatin1(fields.at(0)), Qt::ISODate);
        row.fields = fields;
        row.high = fields.at(2).toDouble();
        row.low = fields.at(3).toDouble();
        row.volume = fields.at(5).toDouble();
        if (row.date.isValid())
            rows.append(row);
    }
    return rows;
}

const History *historyFor(const QByteArray &symbol)
{
    // Keyed by resource path, so each file is parsed at most once per process, however its symbol
    // was cased.
    static QHash<QString, History> cache;
    const QString resource = resourceFor(symbol);
    if (resource.isEmpty())
        return nullptr;
    auto it = cache.find(resource);
    if (it == cache.end())
        it = cache.insert(resource, loadHistory(resource));
    return &it.value();
}

std::optional<int> smallNumber(const QByteArray &text, int digitsMin, int digitsMax, int min, int max)
{
    // Length is checked on the raw text, so "007" is refused as a month although its value fits.
    // Only ASCII digits pass, so signs and spaces are refused too.
    if (text.size() < digitsMin || text.size() > digitsMax)
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    const int value = text.toInt();
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

// Months count from 0; overflowing months and days roll forward like the
// old service's date arithmetic.
std::optional<QDate> rangeDate(const QByteArray &month, const QByteArray &day, const QByteArray &year)
{
    const auto m = smallNumber(month, 1, 2, 0, 12);
    const auto d = smallNumber(day, 1, 2, 1, 31);
    const auto y = smallNumber(year, 4, 4, 1900, 9999);
    if (!m || !d || !y)
        return std::nullopt;
    // Example: month "01", day "31", year "2020" gives 2020-01-01 plus one month, which is
    // 2020-02-01, plus 30 days, which is 2020-03-02.
    return QDate(*y, 1, 1).addMonths(*m).addDays(*d - 1);
}

QDate periodKey(const QDate &date, char interval)
{
    // Steps back to Monday: a Wednesday (dayOfWeek 3) moves back 2 days and a Sunday (7) back 6,
    // so Monday to Sunday share one key.
    if (interval == 'w')
        return date.addDays(1 - date.dayOfWeek());
    return QDate(date.year(), date.month(), 1);
}

// rows: one period, newest first.
QByteArray foldPeriod(const QList<const Row *> &rows)
{
    // rows must be non-empty. Because rows run newest first, the last element is the period's
    // first trading day.
    const Row &first = *rows.constLast();
    const Row &last = *rows.constFirst();
    const Row *highest = rows.constFirst();
    const Row *lowest = rows.constFirst();
    double volume = 0;
    for (const Row *row : rows) {
        if (row->high > highest->high)
            highest = row;
        if (row->low < lowest->low)
            lowest = row;
        volume += row->volume;
    }
    // Example: volumes 100 and 201 average 150.5, which llround makes 151.
    const auto averageVolume = static_cast<qint64>(std::llround(volume / rows.size()));
    return first.fields.at(0) + ',' + first.fields.at(1) + ',' + highest->fields.at(2) + ','
        + lowest->fields.at(3) + ',' + last.fields.at(4) + ',' + QByteArray::number(averageVolume)
        + ',' + last.fields.at(6) + '\n';
}

PriceHistoryReply notFound(const QByteArray &reason)
{
    return {404, "text/html; charset=utf-8", notFoundPage(reason)};
}

} // namespace

QByteArray notFoundPage(const QByteArray &reason)
{
    return "<!DOCTYPE html>\n"
           "<html><head><title>404 Not Found</title></head>\n"
           "<body><h1>Not Found</h1>\n<p>"
        + reason + "</p></body></html>\n";
}

PriceHistoryReply priceHistoryReply(const QByteArray &query)
{
    static const QList<QByteArray> required = {"s", "a", "b", "c", "d", "e", "f", "g"};
    QHash<QByteArray, QByteArray> values;
    for (const QueryItem &item : splitQuery(query)) {
        // A key without a value, an unknown key or a repeated key rejects the whole query.
        if (!item.hasValue || (!required.contains(item.key) && item.key != "ignore")
            || values.contains(item.key))
            return notFound("The request could not be read.");
        values.insert(item.key, item.value);
    }
    for (const QByteArray &key : required) {
        if (!values.contains(key))
            return notFound("The request could not be read.");
    }

    // Only the symbol is percent-decoded, so ^GSPC may arrive as %5EGSPC.
    const QByteArray symbol = QByteArray::fromPercentEncoding(values.value("s"));
    const auto start = rangeDate(values.value("a"), values.value("b"), values.value("c"));
    const auto end = rangeDate(values.value("d"), values.value("e"), values.value("f"));
    const QByteArray interval = values.value("g");
    if (!start || !end || (interval != "d" && interval != "w" && interval != "m"))
        return notFound("The request could not be read.");

    const History *history = historyFor(symbol);
    if (!history)
        return notFound("Sorry the page you requested was not found.");

    QList<const Row *> inRange;
    for (const Row &row : *history) {
        if (row.date >= *start && row.date <= *end)
            inRange.append(&row);
    }
    if (inRange.isEmpty())
        return notFound("No prices in the requested range.");

    QByteArray body = kHeader;
    if (interval == "d") {
        for (const Row *row : inRange)
            body += row->fields.join(',') + '\n';
    } else {
        const char letter = interval.at(0);
        QList<const Row *> period;
        for (const Row *row : inRange) {
            // A period closes when the next, older row falls in a different week or month than the
            // period's newest row. Because the rows are sorted, each period is one contiguous run,
            // and output stays newest first.
            if (!period.isEmpty()
                && periodKey(row->date, letter) != periodKey(period.constFirst()->date, letter)) {
                body += foldPeriod(period);
                period.clear();
            }
            period.append(row);
        }
        // This last period is non-empty because inRange was.
        body += foldPeriod(period);
    }
    return {200, "text/csv", body};
}
