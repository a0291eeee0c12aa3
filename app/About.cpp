#include "App.h"

bool App::mAbout_Action() { return true; }
