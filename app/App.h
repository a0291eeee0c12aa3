#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

// The application object: start-up after the event loop has begun, the
// settings database and the application-wide menu commands.
class App : public QObject
{
    Q_OBJECT
public:
    App();
    ~App() override;

    // The running application object (null before start-up made it).
    static App *instance();

    bool DBProblem = false;   // the database exists but cannot be connected
    QString MessageFileURL;   // the update-notice URL

    void Event_Open();
    void Event_Close();

    // Menu commands; each answers whether it handled the choice.
    bool mAppData_Action();
    bool mProgramFolder_Action();
    bool NewTavrin_Action();
    bool mYahoo_Action();
    bool mAbout_Action();
    bool mSettings_Action();

    bool OpenDB();
    void Init();
    void CreateDatabase();
    void LoadSettings();
    void HitInstallPage();

    void Constructor();

    // The local date and time, for the installation stamp (tests replace it).
    static std::function<QDateTime()> Now;

    // The twelve digits yyMMddHHmmss of a local date and time.
    static QString InstallationStamp(const QDateTime &when);
};
