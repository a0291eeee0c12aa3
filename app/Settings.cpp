#include "App.h"

bool App::mSettings_Action() { return true; }
