#pragma once

#include <QString>

#include <cstdint>

// Number <-> text conversions. Every form uses a point as decimal separator and
// no digit grouping, whatever the locale.

// Patterns in use: "00" (at least two integer digits), "#.00", "###0.0",
// "##0.0000" (at least one integer digit, fixed decimals). A value below 1
// keeps its leading zero ("0.50"), and a negative value that rounds to zero
// loses its sign. A value that is not finite is written "inf", "-inf" or "nan".
QString FormatNumber(double value, const QString &pattern);

// Plain conversion: the shortest text that reads back as the same double,
// never in exponent form ("30", "27.83", "0.1").
QString NumberToText(double value);
QString NumberToText(int value);

// Reads the longest leading decimal number of the text (after leading spaces):
// "007" -> 7, "1.5x" -> 1.5, "" or "abc" -> 0.
double TextToNumber(const QString &text);

// A double as a 32-bit signed integer: truncated toward zero, saturated at the
// type's bounds, NaN -> 0.
std::int32_t ToInt32(double value);
