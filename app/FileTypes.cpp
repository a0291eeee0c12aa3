/*
 * Fills the shared plain-text file type in Initialize and empties it in Release.
 */
#include "FileTypes.h"

namespace FileTypes {

FileTypeInfo pText;

void Initialize()
{
    pText = FileTypeInfo{QStringLiteral("text"), QStringLiteral(".asc;.ascii;.text;.txt"),
                         QStringLiteral("TEXT"), QStringLiteral("text")};
}

void Release()
{
    pText = FileTypeInfo{};
}

} // namespace FileTypes
