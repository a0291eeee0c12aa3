#pragma once

#include <QString>

// Small text forms of the chart requests.
namespace TextHelpers {

// "01".."12" -> "Jan".."Dec"; anything else -> "".
QString MonthName(const QString &month);

// "&" -> "%26", then " " -> "+"; nothing else changes.
QString EncodeURL(const QString &s);

} // namespace TextHelpers
