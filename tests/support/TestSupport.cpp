#include "TestSupport.h"

#include "App.h"
#include "AppHost.h"
#include "Code.h"
#include "Main.h"
#include "Program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray readFixture(const QString &name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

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
    return openAnswers.isEmpty() ? QString() : openAnswers.dequeue();
}

QString RecordingDesktop::saveFileName(const FileTypeInfo &type, const QString &defaultName)
{
    events << QStringLiteral("save-dialog:") + type.dialogFilter() + QLatin1Char('|') + defaultName;
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

TempDataHome::TempDataHome()
    : m_previous(qgetenv("XDG_DATA_HOME")), m_hadPrevious(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
}

TempDataHome::~TempDataHome()
{
    if (m_hadPrevious)
        qputenv("XDG_DATA_HOME", m_previous);
    else
        qunsetenv("XDG_DATA_HOME");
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
    Program::ReleaseGlobals();
    ResetQuitRequest();
}

bool StartWithMenus(const TempDataHome &home)
{
    Program::InitFileTypes();
    Program::NewAppInstance();
    Program::ApplicationAddMenuHandlers();
    if (!QDir().mkpath(home.productFolder()))
        return false;
    Code::AppDataFolder = FileRef::fromAbsolutePath(home.productFolder());
    Code::fGlobalDB = Code::AppDataFolder.fileInside(QStringLiteral("Tavrin.rsd"));
    App::instance()->CreateDatabase();
    Code::N = 30;
    return QFile::exists(Code::fGlobalDB.absolutePath());
}

static bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

static QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool plantAt(const QString &path, const QString &kind, const QString &outsideFolder)
{
    const QDir outside(outsideFolder);
    if (!writeFile(outside.filePath(QStringLiteral("target.txt")), "outside\n")
        || !outside.mkpath(QStringLiteral("target"))
        || !writeFile(outside.filePath(QStringLiteral("target/kept.txt")), "kept\n"))
        return false;
    if (kind == QLatin1String("file"))
        return writeFile(path, "left over\n");
    if (kind == QLatin1String("link to a file"))
        return QFile::link(outside.filePath(QStringLiteral("target.txt")), path);
    if (kind == QLatin1String("dangling link"))
        return QFile::link(outside.filePath(QStringLiteral("missing.txt")), path);
    if (kind == QLatin1String("link to a folder"))
        return QFile::link(outside.filePath(QStringLiteral("target")), path);
    if (kind == QLatin1String("FIFO"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    return false;
}

bool outsideUntouched(const QString &outsideFolder)
{
    const QDir outside(outsideFolder);
    return outside.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
               == QStringList{QStringLiteral("target"), QStringLiteral("target.txt")}
           && contentOf(outside.filePath(QStringLiteral("target.txt"))) == "outside\n"
           && QDir(outside.filePath(QStringLiteral("target")))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                  == QStringList{QStringLiteral("kept.txt")}
           && contentOf(outside.filePath(QStringLiteral("target/kept.txt"))) == "kept\n";
}

FifoUnblocker::FifoUnblocker(const QString &path, int graceMs)
    : m_path(QFile::encodeName(path)), m_thread([this, graceMs] { run(graceMs); })
{
}

FifoUnblocker::~FifoUnblocker()
{
    stop();
}

void FifoUnblocker::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void FifoUnblocker::run(int graceMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopped.wait_for(lock, std::chrono::milliseconds(graceMs), [this] { return m_stop; }))
        return;
    m_intervened = true;
    // A reader held open lets a blocked writer's open return and its writes
    // drain; a writer opened and closed again and again wakes a blocked
    // reader's open and then leaves it at the end of the data.
    int reader = -1;
    do {
        if (reader < 0)
            reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        if (reader >= 0) {
            char buffer[65536];
            while (::read(reader, buffer, sizeof buffer) > 0) {
            }
            const int writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
    } while (!m_stopped.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; }));
    if (reader >= 0)
        ::close(reader);
}
