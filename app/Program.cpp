/*
 * Runs the program from start to end. It makes the application object and the shared menu bar,
 * binds the application's menu handlers, makes the default view and then runs the event loop.
 * After the loop, it sends the application's Close event and releases the globals, windows first.
 */
#include "Program.h"

#include "App.h"
#include "AppHost.h"
#include "BuildConfig.h"
#include "Code.h"
#include "FileTypes.h"
#include "Main.h"
#include "MenuBar1.h"

#include <QTimer>

namespace Program {

int Main(int &argc, char **argv)
{
    UiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));

    Startup();
    // The application's Open event is the first event of the loop.
    QTimer::singleShot(0, App::instance(), [] { App::instance()->Event_Open(); });
    const int exitCode = QApplication::exec();
    if (App *app = App::instance())
        app->Event_Close();
    ReleaseGlobals();
    return exitCode;
}

void Startup()
{
    InitFileTypes();
    // This must come before ApplicationAddMenuHandlers, whose handlers capture App::instance().
    NewAppInstance();
    ApplicationAddMenuHandlers();
    MakeDefaultView();
}

void InitFileTypes()
{
    FileTypes::Initialize();
}

void NewAppInstance()
{
    auto *app = new App();
    app->Constructor();
    // The shared menu bar is built here, so the windows made afterwards find it ready.
    MenuBar1::DefaultInstance();
}

void ApplicationAddMenuHandlers()
{
    App *app = App::instance();
    MenuBar1 *bar = MenuBar1::DefaultInstance();
    // The captured pointer stays valid through the loop, because ReleaseGlobals deletes the App
    // only after exec has returned.
    bar->bindApplicationHandler(QStringLiteral("mAppData"), [app] { return app->mAppData_Action(); });
    bar->bindApplicationHandler(QStringLiteral("mProgramFolder"), [app] { return app->mProgramFolder_Action(); });
    bar->bindApplicationHandler(QStringLiteral("NewTavrin"), [app] { return app->NewTavrin_Action(); });
    bar->bindApplicationHandler(QStringLiteral("mYahoo"), [app] { return app->mYahoo_Action(); });
    bar->bindApplicationHandler(QStringLiteral("mAbout"), [app] { return app->mAbout_Action(); });
    bar->bindApplicationHandler(QStringLiteral("mSettings"), [app] { return app->mSettings_Action(); });
}

void MakeDefaultView()
{
    Main::DefaultInstance();
}

void ReleaseGlobals()
{
    // Windows go before the App and the menu bar, because their bars show the shared menus.
    Main::CloseAll();
    delete App::instance();
    MenuBar1::ReleaseInstance();
    FileTypes::Release();
    Code::Release();
}

} // namespace Program
