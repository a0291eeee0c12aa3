#pragma once

#include "Desktop.h"

#include <QByteArray>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Path of a file in tests/fixtures.
inline QString fixturePath(const QString &name)
{
    return QStringLiteral(TAVRIN_FIXTURES_DIR "/") + name;
}

QByteArray readFixture(const QString &name);

// Stands in for the desktop while it lives: records alerts, beeps, opened
// URLs and folders, and answers the file dialogs from queues (empty: cancel).
class RecordingDesktop : public Desktop
{
public:
    RecordingDesktop();
    ~RecordingDesktop() override;

    void showAlert(const QString &text) override;
    void beep() override;
    void openUrl(const QString &url) override;
    void openFolder(const FileRef &folder) override;
    QString openFileName(const FileTypeInfo &type) override;
    QString saveFileName(const FileTypeInfo &type, const QString &defaultName) override;

    // Every event in order: "alert:<text>", "beep", "url:<url>", "folder:<path>",
    // "open-dialog:<filter>", "save-dialog:<filter>|<default name>".
    QStringList events;
    QStringList alerts;
    int beeps = 0;
    QStringList urls;
    QStringList folders;
    QQueue<QString> openAnswers;
    QQueue<QString> saveAnswers;
};

// A fresh user data folder (XDG_DATA_HOME) for the life of the object.
class TempDataHome
{
public:
    TempDataHome();
    ~TempDataHome();
    QString path() const { return m_dir.path(); }
    // The product folder inside it (not created here).
    QString productFolder() const { return m_dir.path() + QStringLiteral("/Tavrin"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// Sets the program's globals back to their start state and releases the
// application object, the menu bar and every chart window.
void ResetProgramState();

// The start-up steps that windows with menus need, in home: the file type,
// the application object with its menu bar and bindings, the product folder
// with a new settings database, and N at 30. False when a step failed.
bool StartWithMenus(const TempDataHome &home);

// Puts something at path for a writer that must only create new files:
// "file", "link to a file", "dangling link", "link to a folder", "FIFO" or
// "folder" (empty). Links point into outsideFolder, which gets the file
// "target.txt" and the folder "target" (holding "kept.txt") whatever kind
// is planted; the dangling link points at its missing "missing.txt".
bool plantAt(const QString &path, const QString &kind, const QString &outsideFolder);
// Whether outsideFolder holds exactly what plantAt put there.
bool outsideUntouched(const QString &outsideFolder);

// Keeps code that opens a FIFO from blocking a test forever. After a grace
// period it holds the FIFO open from the other side and drains it until
// stop(), so a writer's or a reader's open and reads go on; intervened()
// then tells that the code under test was stuck on the FIFO.
class FifoUnblocker
{
public:
    explicit FifoUnblocker(const QString &path, int graceMs = 3000);
    ~FifoUnblocker();
    void stop();
    bool intervened() const { return m_intervened; }

private:
    void run(int graceMs);
    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::atomic<bool> m_intervened{false};
    std::thread m_thread;
};
