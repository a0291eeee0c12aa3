#include "App.h"

#include "AppHost.h"
#include "Code.h"
#include "DbConnection.h"
#include "Desktop.h"
#include "Main.h"
#include "Notices.h"
#include "Numbers.h"
#include "ServiceHosts.h"

#include <QFile>
#include <QUrl>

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
        // A 0-byte file is a creation that never wrote anything: a first run.
        if (file.exists() && file.length() > 0) {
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

namespace {

void fillNewDatabase(DbConnection &db, const QString &stamp)
{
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

// The draft holds the table with its row, read back through a connection of
// its own, and has taken the database's name.
bool completeDraft(const FileRef &draft)
{
    {
        DbConnection check;
        check.setDatabaseFile(draft);
        if (!check.connect())
            return false;
        const std::optional<DbRows> rows = check.sqlSelect(QStringLiteral("Select * from Settings"));
        if (!rows || !rows->hasRow())
            return false;
    }
    // Only an empty leftover is replaced; QFile::rename never overwrites.
    if (Code::fGlobalDB.exists() && Code::fGlobalDB.length() == 0)
        Code::fGlobalDB.remove();
    return QFile::rename(draft.absolutePath(), Code::fGlobalDB.absolutePath());
}

// What a failed creation left under the draft name, its journal included.
void removeDraft(const FileRef &draft)
{
    draft.remove();
    FileRef::fromAbsolutePath(draft.absolutePath() + QStringLiteral("-journal")).remove();
}

} // namespace

void App::CreateDatabase()
{
    const QString stamp = InstallationStamp(Now());

    // The database is built under another name and takes its own only once
    // its row is committed, so a failure (a full disk) leaves no half-made
    // file that later launches would take as it is.
    const FileRef draft = FileRef::fromAbsolutePath(Code::fGlobalDB.absolutePath() + QStringLiteral(".new"));
    removeDraft(draft);
    bool created = false;
    {
        DbConnection db;
        db.setDatabaseFile(draft);
        created = db.createDatabaseFile();
        if (created)
            fillNewDatabase(db, stamp);
    }
    if (!created || !completeDraft(draft)) {
        removeDraft(draft);
        ShowAlert(QStringLiteral("Can't create database file."));
        QuitApp(0);
    }
}

void App::LoadSettings()
{
    DbConnection db;
    db.setDatabaseFile(Code::fGlobalDB);
    if (!db.connect())
        return;
    const std::optional<DbRows> rows = db.sqlSelect(QStringLiteral("Select * from Settings"));
    if (!rows || !rows->hasRow())
        return;
    Code::MessageFileID = rows->columnInt(QStringLiteral("LastMessageID"));
    Code::N = rows->columnInt(QStringLiteral("N"));
    // The stamp comes from a file anyone may edit: it stays within its value.
    const QByteArray stamp = QUrl::toPercentEncoding(rows->columnText(QStringLiteral("BuildNumber")));
    MessageFileURL = QStringLiteral("http://") + Hosts().maker
                     + QStringLiteral("/downloads/tavrin-update.txt?source=Tavrin_OSX-v") + VersionText()
                     + QLatin1Char('.') + QString::fromLatin1(stamp);
}
