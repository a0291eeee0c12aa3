#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Reads a date typed the way a user writes one: "2009-03-05", "3/5/2009",
// "3/5/09" (00-49 -> 20xx, 50-99 -> 19xx), "March 5, 2009" or "Mar 5, 2009"
// (English month names). Surrounding spaces are ignored. Nothing else is a date.
std::optional<QDate> DateFromText(const QString &text);
