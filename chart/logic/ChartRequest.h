#pragma once

#include "PriceHistory.h"

#include <QString>
#include <QStringList>

#include <vector>

// URLs for the two chart images. Both charts show the same last 100 points
// (the span), so that they line up one above the other; every number uses a
// point as decimal separator.

// First index of the span: the last 100 of count points, or all of them.
int ChartSpanStart(int count);

// The price chart: a green line scaled to the span's whole-number bounds, six
// y labels. title must already be safe in a query (see PriceChartTitle).
// Empty for fewer than two prices.
QString PriceChartUrl(const QString &host, const std::vector<double> &prices, const QString &title);

// The price chart's title, ready for the URL: the symbol for a downloaded
// series, otherwise the data file's name up to its first "." (the whole name
// when it has none) with "&" as "%26" and spaces as "+". Whatever else could
// end the value or add a parameter ("#", "?", "=", "%", a control or non-ASCII
// character, and "&" in a symbol) is percent-encoded.
QString PriceChartTitle(bool yahooData, const QString &symbol, const QString &fileName);

// The FDI chart: a red line on the fixed 1.30 to 1.60 scale with the
// end-of-range (1.55) and end-of-trend (1.35) bands, and a date label on every
// 10th point of the span but the last six: one label field per point, each
// label escaped so that it stays within its field. dates and fdi run in step;
// a value that is not finite (a flat window) is sent as 0.00, below the scale
// like the series' leading zeros. Empty for fewer than two points.
QString FdiChartUrl(const QString &host, const QStringList &dates, const std::vector<double> &fdi, bool yahooData,
                    Interval interval);

// The x-axis label of a date: "Mar-5" (daily) or "Mar-09" (weekly, monthly)
// for a downloaded series or a YYYY-MM-DD text; otherwise "3/5" when the text
// reads as a date, else its first five characters.
QString ParseDate(const QString &dateText, bool yahooData, Interval interval);

// The text has the "-" marks of YYYY-MM-DD as its 5th and 8th characters.
bool YahooFormat(const QString &dateText);
