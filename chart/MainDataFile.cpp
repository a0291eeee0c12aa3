// Data files: Save Data and Open Data.

#include "Main.h"

void Main::AddMenuHandlers() {}
bool Main::mOpenData_Action() { return true; }
bool Main::mSaveData_Action() { return true; }
void Main::WriteFile() {}
void Main::OpenDataFile() {}
void Main::LoadFile() {}
