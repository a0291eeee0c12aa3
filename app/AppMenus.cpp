#include "App.h"

bool App::mAppData_Action() { return false; }
bool App::mProgramFolder_Action() { return false; }
bool App::NewTavrin_Action() { return false; }
bool App::mYahoo_Action() { return true; }
