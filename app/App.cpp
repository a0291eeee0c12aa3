#include "App.h"

#include "AppHost.h"
#include "Code.h"
#include "DbConnection.h"
#include "Desktop.h"
#include "Main.h"
#include "Notices.h"
#include "Numbers.h"
#include "ServiceHosts.h"

#include <exception>

namespace {
App *runningApp = nullptr;
}

std::function<QDateTime()> App::Now = [] { return QDateTime::currentDateTime(); };

App::App()
{
    runningApp = this;
}

App::~App()
{
    if (runningApp == this)
        runningApp = nullptr;
}

App *App::instance()
{
    return runningApp;
}

void App::Constructor() {}

void App::Event_Close() {}

void App::Event_Open()
{
    try {
        const FileRef dataFolder = StandardFolders::applicationData();
        Code::AppDataFolder = dataFolder.child(QStringLiteral("Tavrin"));
        if (dataFolder.isNull() || Code::AppDataFolder.isNull()) {
            ShowAlert(QStringLiteral("Can't access the Application Support Folder."));
            QuitApp(0);
        }
        if (!Code::AppDataFolder.exists())
            Code::AppDataFolder.createAsFolder(); // a failure shows up in OpenDB

        Code::fApp = StandardFolders::applications();

        if (OpenDB()) {
            Init();
        } else {
            ShowAlert(QStringLiteral("Can't open database file."));
            QuitApp(0);
        }
    } catch (const QuitRequested &) {
        // The fatal message has been shown; nothing more of the start-up runs.
    } catch (...) {
        if (!DBProblem)
            ShowAlert(QStringLiteral("An error occurred in App.Open"));
    }
}

void App::Init()
{
    LoadSettings();
    Main::DefaultInstance()->show();
    // Nothing keeps the request: it deletes itself once it has ended.
    auto *request = new GetMessage();
    request->Get(MessageFileURL);
}

bool App::OpenDB()
{
    try {
        const FileRef file = Code::AppDataFolder.fileInside(QStringLiteral("Tavrin.rsd"));
        if (file.isNull()) {
            ShowAlert(QStringLiteral("Can't access Tavrin.rsd database file."));
            QuitApp(0);
        }
        if (file.exists()) {
            Code::fGlobalDB = file;
            DbConnection db;
            db.setDatabaseFile(Code::fGlobalDB);
            if (db.connect())
                return true;
            DBProblem = true;
            return false;
        }
        Code::fGlobalDB = file;
        CreateDatabase();
        HitInstallPage();
        Code::FirstRun = true;
        return true;
    } catch (const QuitRequested &) {
        throw;
    } catch (...) {
        ShowAlert(QStringLiteral("An error occurred in App.OpenDB"));
        return false;
    }
}

QString App::InstallationStamp(const QDateTime &when)
{
    const QDate date = when.date();
    const QTime time = when.time();
    const QString year = NumberToText(date.year());
    return FormatNumber(TextToNumber(year.right(2)), QStringLiteral("00"))
           + FormatNumber(date.month(), QStringLiteral("00")) + FormatNumber(date.day(), QStringLiteral("00"))
           + FormatNumber(time.hour(), QStringLiteral("00")) + FormatNumber(time.minute(), QStringLiteral("00"))
           + FormatNumber(time.second(), QStringLiteral("00"));
}

void App::CreateDatabase()
{
    const QString stamp = InstallationStamp(Now());

    DbConnection db;
    db.setDatabaseFile(Code::fGlobalDB);
    if (!db.createDatabaseFile()) {
        ShowAlert(QStringLiteral("Can't create database file."));
        QuitApp(0);
    }
    db.sqlExecute(QStringLiteral("BEGIN"));
    db.sqlExecute(QStringLiteral("CREATE TABLE Settings (ID integer, LastMessageID integer, BuildNumber varchar, "
                                 "MainTop integer, MainLeft integer, N integer, Future1 varchar, "
                                 "Future2 varchar, Future3 varchar)"));
    db.commit();

    DbNewRow row;
    row.setInt(QStringLiteral("LastMessageID"), 0);
    row.setText(QStringLiteral("BuildNumber"), stamp);
    row.setInt(QStringLiteral("MainTop"), 100);
    row.setInt(QStringLiteral("MainLeft"), 100);
    row.setInt(QStringLiteral("N"), 30);
    row.setText(QStringLiteral("Future1"), QString());
    row.setText(QStringLiteral("Future2"), QString());
    row.setText(QStringLiteral("Future3"), QString());
    db.insertRecord(QStringLiteral("Settings"), row);
    db.commit();
}

void App::LoadSettings()
{
    DbConnection db;
    db.setDatabaseFile(Code::fGlobalDB);
    if (!db.connect())
        return;
    const std::optional<DbRows> rows = db.sqlSelect(QStringLiteral("Select * from Settings"));
    if (!rows)
        return;
    Code::MessageFileID = rows->columnInt(QStringLiteral("LastMessageID"));
    Code::N = rows->columnInt(QStringLiteral("N"));
    MessageFileURL = QStringLiteral("http://") + Hosts().maker
                     + QStringLiteral("/downloads/tavrin-update.txt?source=Tavrin_OSX-v") + VersionText()
                     + QLatin1Char('.') + rows->columnText(QStringLiteral("BuildNumber"));
}
