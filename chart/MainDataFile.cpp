// Data files: Save Data and Open Data.

#include "Main.h"

#include "DataFile.h"
#include "Desktop.h"
#include "FileTypes.h"
#include "MenuBar1.h"
#include "TextFile.h"

// Binds the Open Data and Save Data menu entries to this window through the shared menu bar, found
// by their entry names.
void Main::AddMenuHandlers()
{
    MenuBar1 *bar = MenuBar1::DefaultInstance();
    bar->bindWindowHandler(this, QStringLiteral("mOpenData"), [this] { return mOpenData_Action(); });
    bar->bindWindowHandler(this, QStringLiteral("mSaveData"), [this] { return mSaveData_Action(); });
}

// Returns true whether the dialog is cancelled, loading fails or a series is graphed.
bool Main::mOpenData_Action()
{
    OpenDataFile();
    return true;
}

bool Main::mSaveData_Action()
{
    WriteFile();
    return true;
}

void Main::WriteFile()
{
    // Cancelling the dialog gives a null file, and nothing is saved.
    const FileRef file = FileSaveDialog(FileTypes::pText, QStringLiteral("FDI.txt"));
    if (file.isNull())
        return;
    try {
        WriteDataFile(file, DateArray, PriceArray, FDIArray);
    } catch (const IoError &error) {
        ShowAlert(QStringLiteral("Couldn't save data to ") + file.absolutePath() + QStringLiteral(": ")
                  + QString::fromStdString(error.what()));
    }
}

void Main::OpenDataFile()
{
    // A file's series isn't Yahoo data, so the price chart title comes from the file name and each
    // date's own form picks how it is parsed.
    YahooData = false;
    LoadFile();
    // Null only when the dialog was cancelled or threw.
    if (fInput.isNull())
        return;
    FDI();
    GraphFDI();
    GraphPrice();
    Finish();
}

void Main::LoadFile()
{
    try {
        fInput = FileOpenDialog(FileTypes::pText);
        if (fInput.isNull())
            return;
        // Returns before the arrays are cleared, so they keep the series they held.
        if (!fInput.exists() || fInput.length() < 1)
            return;
        DateArray.clear();
        PriceArray.clear();
        TextReader reader = TextReader::open(fInput);
        ReadDataPoints(reader, DateArray, PriceArray);
    } catch (const IoError &) {
        ShowAlert(QStringLiteral("LoadFile couldn't open file"));
    } catch (...) {
        ShowAlert(QStringLiteral("Unknown error in LoadFile"));
    }
}
