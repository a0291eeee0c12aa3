/*
 * Supplies test scaffolding. RecordingDesktop installs itself as the desktop when constructed,
 * clears it when destroyed, and logs each call instead of acting on it. The free functions point
 * the service hosts at loopback, tear down windows and globals between tests, and run the start-up
 * steps that windows with menus rely on, in a fixed order.
 */
#include "TestSupport.h"

#include "App.h"
#include "AppHost.h"
#include "Code.h"
#include "Main.h"
#include "Program.h"
#include "ServiceHosts.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTimer>

RecordingDesktop::RecordingDesktop()
{
    InstallDesktop(this);
}

RecordingDesktop::~RecordingDesktop()
{
    InstallDesktop(nullptr);
}

void RecordingDesktop::showAlert(const QString &text)
{
    events << QStringLiteral("alert:") + text;
    alerts << text;
    // The nested loop keeps timers and queued calls running while the alert is up, as a modal
    // dialog would, and showAlert returns only once alertUpMs has passed.
    QEventLoop loop;
    QTimer::singleShot(alertUpMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

void RecordingDesktop::beep()
{
    events << QStringLiteral("beep");
    ++beeps;
}

void RecordingDesktop::openUrl(const QString &url)
{
    events << QStringLiteral("url:") + url;
    urls << url;
}

void RecordingDesktop::openFolder(const FileRef &folder)
{
    events << QStringLiteral("folder:") + folder.absolutePath();
    folders << folder.absolutePath();
}

QString RecordingDesktop::openFileName(const FileTypeInfo &type)
{
    events << QStringLiteral("open-dialog:") + type.dialogFilter();
    // An empty queue yields a null string, which the header documents as a cancelled dialog.
    return openAnswers.isEmpty() ? QString() : openAnswers.dequeue();
}

QString RecordingDesktop::saveFileName(const FileTypeInfo &type, const QString &defaultName)
{
    events << QStringLiteral("save-dialog:") + type.dialogFilter() + QLatin1Char('|') + defaultName;
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

void KeepRequestsLocal()
{
    Hosts().finance = QStringLiteral("127.0.0.1:9");
    Hosts().chart = QStringLiteral("127.0.0.1:9");
    Hosts().maker = QStringLiteral("127.0.0.1:9");
}

void ResetProgramState()
{
    Main::CloseAll();
    // The other windows (Settings, About, Message) go too.
    QList<QPointer<QWidget>> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->parentWidget() && !qobject_cast<QMenu *>(widget))
            windows << widget;
    }
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
    // Globals are released only after the windows are gone, and the quit request is cleared last
    // so the next test starts without one.
    Program::ReleaseGlobals();
    ResetQuitRequest();
}

bool StartWithMenus(const TempDataHome &home)
{
    // The application object and its menu handlers are set up before the product folder and its
    // database exist.
    Program::InitFileTypes();
    Program::NewAppInstance();
    Program::ApplicationAddMenuHandlers();
    if (!QDir().mkpath(home.productFolder()))
        return false;
    Code::AppDataFolder = FileRef::fromAbsolutePath(home.productFolder());
    Code::fGlobalDB = Code::AppDataFolder.fileInside(QStringLiteral("Tavrin.rsd"));
    App::instance()->CreateDatabase();
    Code::N = 30;
    // Success means the database file exists on disk after CreateDatabase.
    return QFile::exists(Code::fGlobalDB.absolutePath());
}
