#pragma once

#include "FileRef.h"

#include <QString>

// A file type known to the open and save dialogs.
struct FileTypeInfo
{
    QString name;
    QString extensions; // ".asc;.ascii;.text;.txt"
    QString macType;
    QString macCreator;

    // "name (*.asc *.ascii ...)" for a file dialog.
    QString dialogFilter() const;
};

// The desktop services the program uses: alerts, the beep, the browser, the
// file browser and the file dialogs. Tests install a recorder in its place so
// that nothing blocks.
class Desktop
{
public:
    virtual ~Desktop();
    virtual void showAlert(const QString &text) = 0;
    virtual void beep() = 0;
    virtual void openUrl(const QString &url) = 0;
    virtual void openFolder(const FileRef &folder) = 0;
    // Empty text when the user cancels.
    virtual QString openFileName(const FileTypeInfo &type) = 0;
    virtual QString saveFileName(const FileTypeInfo &type, const QString &defaultName) = 0;
};

// The desktop in use (the real one unless a test installed another). The
// installed object stays owned by the caller.
Desktop &CurrentDesktop();
void InstallDesktop(Desktop *desktop);

// Modal message box; the text is always shown as plain text.
void ShowAlert(const QString &text);
void SystemBeep();
void OpenURL(const QString &url);
void OpenFolder(const FileRef &folder);
// Null when the user cancels.
FileRef FileOpenDialog(const FileTypeInfo &type);
FileRef FileSaveDialog(const FileTypeInfo &type, const QString &defaultName);
