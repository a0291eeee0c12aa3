/*
 * Routes alerts, the beep, opening a URL or a folder, and the file dialogs through one Desktop
 * object. Every free function asks CurrentDesktop for it. That is the installed object when one is
 * set, and otherwise a QtDesktop built on first use. Paths chosen in a dialog come back as
 * FileRefs.
 */
#include "Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

QString FileTypeInfo::dialogFilter() const
{
    QStringList patterns;
    // For example, ".asc;.txt" with the name "Text" gives "Text (*.asc *.txt)". Empty pieces, as
    // from ";;", are skipped.
    for (const QString &extension : extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns << QLatin1Char('*') + extension;
    return QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
}

Desktop::~Desktop() = default;

namespace {

class QtDesktop : public Desktop
{
public:
    void showAlert(const QString &text) override
    {
        QMessageBox box(QApplication::activeWindow());
        box.setIcon(QMessageBox::Warning);
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.exec();
    }
    void beep() override { QApplication::beep(); }
    void openUrl(const QString &url) override { QDesktopServices::openUrl(QUrl(url)); }
    void openFolder(const FileRef &folder) override
    {
        // A null folder is ignored, so nothing is opened.
        if (!folder.isNull())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder.absolutePath()));
    }
    QString openFileName(const FileTypeInfo &type) override
    {
        // The caption and starting folder are left empty, so Qt uses its defaults.
        return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(),
                                            type.dialogFilter());
    }
    QString saveFileName(const FileTypeInfo &type, const QString &defaultName) override
    {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), defaultName,
                                            type.dialogFilter());
    }
};

QtDesktop &realDesktop()
{
    // The object is built on first use, so a test that installs its own desktop before any call
    // never creates the Qt one.
    static QtDesktop desktop;
    return desktop;
}

// The installed object is not owned here; installing nullptr goes back to the real desktop.
Desktop *installed = nullptr;

} // namespace

Desktop &CurrentDesktop()
{
    return installed ? *installed : realDesktop();
}

void InstallDesktop(Desktop *desktop)
{
    installed = desktop;
}

void ShowAlert(const QString &text)
{
    CurrentDesktop().showAlert(text);
}

void SystemBeep()
{
    CurrentDesktop().beep();
}

void OpenURL(const QString &url)
{
    CurrentDesktop().openUrl(url);
}

void OpenFolder(const FileRef &folder)
{
    CurrentDesktop().openFolder(folder);
}

FileRef FileOpenDialog(const FileTypeInfo &type)
{
    return FileRef::fromAbsolutePath(CurrentDesktop().openFileName(type));
}

FileRef FileSaveDialog(const FileTypeInfo &type, const QString &defaultName)
{
    return FileRef::fromAbsolutePath(CurrentDesktop().saveFileName(type, defaultName));
}
