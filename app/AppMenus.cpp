// The application's menu commands of the File and Help menus.

#include "App.h"

#include "Code.h"
#include "Desktop.h"
#include "Main.h"
#include "ServiceHosts.h"

bool App::mAppData_Action()
{
    OpenFolder(Code::AppDataFolder);
    return false;
}

bool App::mProgramFolder_Action()
{
    // Without an applications folder there is nothing to open.
    if (!Code::fApp.isNull())
        OpenFolder(Code::fApp);
    return false;
}

bool App::NewTavrin_Action()
{
    // Nothing keeps the window: it lives until the user closes it.
    auto *window = new Main();
    window->show();
    return false;
}

bool App::mYahoo_Action()
{
    OpenURL(QStringLiteral("http://") + Hosts().financeWeb + QStringLiteral("/q/hp?s=SPY+Historical+Prices"));
    return true;
}
