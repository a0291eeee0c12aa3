/*
 * Holds the program's shared state as namespace-level variables, and forwards the two text helpers
 * to TextHelpers; Release puts every variable back to its start value.
 */
#include "Code.h"

#include "TextHelpers.h"

namespace Code {

FileRef AppDataFolder;
FileRef fApp;
FileRef fGlobalDB;
bool FirstRun = false;
std::int32_t MessageFileID = 0;
std::int32_t N = 0;

QString GetMonthName(const QString &month)
{
    return TextHelpers::MonthName(month);
}

QString EncodeURL(const QString &s)
{
    return TextHelpers::EncodeURL(s);
}

void Release()
{
    AppDataFolder = {};
    fApp = {};
    fGlobalDB = {};
    FirstRun = false;
    MessageFileID = 0;
    N = 0;
}

} // namespace Code
