#pragma once

#include "Desktop.h"

// The one file type the program uses: plain text data files.
namespace FileTypes {

extern FileTypeInfo pText;

void Initialize();
void Release();

} // namespace FileTypes
