#pragma once

#include "Desktop.h"
#include "TestFiles.h"

#include <QQueue>
#include <QString>
#include <QStringList>

// Stands in for the desktop while it lives: records alerts, beeps, opened
// URLs and folders, and answers the file dialogs from queues (empty: cancel).
// An alert stays up for alertUpMs, running the event loop as a modal alert
// does, and is then dismissed.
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
    int alertUpMs = 20;
};

// Points the price-history, chart and maker hosts at a closed loopback port,
// so that nothing a test sets off leaves the machine.
void KeepRequestsLocal();

// Sets the program's globals back to their start state and releases the
// application object, the menu bar and every chart window.
void ResetProgramState();

// The start-up steps that windows with menus need, in home: the file type,
// the application object with its menu bar and bindings, the product folder
// with a new settings database, and N at 30. False when a step failed.
bool StartWithMenus(const TempDataHome &home);
