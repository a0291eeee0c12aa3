#pragma once

#include "FileRef.h"

#include <QString>

#include <cstdint>

// The program's shared state and its two text helpers.
namespace Code {

extern FileRef AppDataFolder;   // the product's folder "Tavrin"
extern FileRef fApp;            // the system applications folder, or null
extern FileRef fGlobalDB;       // the settings database file (not a connection)
extern bool FirstRun;           // the database was created in this launch
extern std::int32_t MessageFileID; // last notice number, loaded once at start-up
extern std::int32_t N;          // FDI window length

// "01".."12" -> "Jan".."Dec"; anything else -> "".
QString GetMonthName(const QString &month);

// "&" -> "%26", then " " -> "+"; nothing else changes.
QString EncodeURL(const QString &s);

// Back to the empty start state.
void Release();

} // namespace Code
