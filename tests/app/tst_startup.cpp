/*
 * Tests the program's start-up, Program::Startup followed by the App's Open event, against a
 * temporary data home. It covers the first run creating the folder and a single Settings row,
 * later runs loading stored values, the form of the installation stamp, and each way start-up
 * fails or recovers. initTestCase fixes the notice host to a closed local port, and also the
 * version and the App::Now clock, so the stamp and notice URL are known in advance. Stored values
 * are read through a separate QSqlDatabase connection named inspect rather than DbConnection.
 * FileSizeLimit simulates a full disk during one launch.
 */
#include "App.h"
#include "AppHost.h"
#include "Code.h"
#include "DbConnection.h"
#include "Main.h"
#include "Program.h"
#include "ServiceHosts.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

class TestStartup : public QObject
{
    Q_OBJECT

    // Runs the start-up as the program does, up to the end of the Open event.
    void launch()
    {
        Program::Startup();
        App::instance()->Event_Open();
    }

    // The database file start-up creates or opens inside the product folder.
    QString databasePath() const { return m_home->productFolder() + QStringLiteral("/Tavrin.rsd"); }

    // The number of rows the select gives, then the values of every row.
    QVariantList storedRow(const QString &select = QStringLiteral("SELECT * FROM Settings"))
    {
        QVariantList values;
        {
            // The block ends db and query before removeDatabase, which Qt needs in order to
            // release the connection without warning.
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
            db.setDatabaseName(databasePath());
            if (db.open()) {
                QSqlQuery query(select, db);
                int rows = 0;
                while (query.next()) {
                    ++rows;
                    for (int i = 0; i < query.record().count(); ++i)
                        values << query.value(i);
                }
                // The count goes first, so SELECT * over the nine Settings columns with one row
                // gives ten entries. A file that won't open gives an empty list.
                values.prepend(rows);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
        return values;
    }

    // The SQL type of each stored column, as SQLite holds it.
    QStringList storedTypes()
    {
        QStringList types;
        const QVariantList row = storedRow(QStringLiteral(
            "SELECT typeof(ID), typeof(LastMessageID), typeof(BuildNumber), typeof(MainTop), typeof(MainLeft), "
            "typeof(N), typeof(Future1), typeof(Future2), typeof(Future3) FROM Settings"));
        // mid(1) skips the row count.
        for (const QVariant &type : row.mid(1))
            types << type.toString();
        return types;
    }

    void verifyFirstRunRow()
    {
        QCOMPARE(storedRow().at(0).toInt(), 1);
        // SQLite's typeof shows ID stored as NULL and the Future columns as text.
        QCOMPARE(storedTypes(), QStringList({"null", "integer", "text", "integer", "integer", "integer", "text",
                                             "text", "text"}));
        QVERIFY(Code::FirstRun);
        QCOMPARE(Code::N, 30);
    }

    // Files may grow to at most limit bytes while it lives, as on a disk that
    // is full; a write past it fails instead of ending the process.
    class FileSizeLimit
    {
    public:
        explicit FileSizeLimit(rlim_t limit)
        {
            // The current limits are saved so the destructor can put them back.
            getrlimit(RLIMIT_FSIZE, &m_saved);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending
            // the process; the old handler is kept for the destructor.
            m_handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit lowered = m_saved;
            // Only the soft limit is lowered, so it can be raised back up to the hard limit.
            lowered.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &lowered);
        }
        ~FileSizeLimit()
        {
            setrlimit(RLIMIT_FSIZE, &m_saved);
            std::signal(SIGXFSZ, m_handler);
        }

    private:
        rlimit m_saved{};
        void (*m_handler)(int) = SIG_DFL;
    };

    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<RecordingDesktop> m_desktop;

private slots:
    void initTestCase()
    {
        // Nothing may leave the machine: the notices go to a closed port.
        Hosts().maker = QStringLiteral("127.0.0.1:9");
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        // A fixed clock makes the installation stamp, and with it the notice URL, the same on
        // every run.
        App::Now = [] { return QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59)); };
    }

    void init()
    {
        m_home = std::make_unique<TempDataHome>();
        m_desktop = std::make_unique<RecordingDesktop>();
    }

    void cleanup()
    {
        ResetProgramState();
        m_desktop.reset();
        m_home.reset();
    }

    void firstRunCreatesFolderAndRow()
    {
        launch();
        QVERIFY(m_desktop->alerts.isEmpty());
        QVERIFY(!QuitWasRequested());
        QVERIFY(QFileInfo(m_home->productFolder()).isDir());
        const QVariantList row = storedRow();
        QCOMPARE(row.size(), 10);
        QCOMPARE(row.at(0).toInt(), 1); // one row
        QVERIFY(row.at(1).isNull());    // ID
        QCOMPARE(row.at(2).toInt(), 0); // LastMessageID
        // The stamp from the fixed clock: two digits each for year, month, day, hour, minute and
        // second.
        QCOMPARE(row.at(3).toString(), QStringLiteral("091231235959"));
        // MainTop and MainLeft start at 100, where the main window opens.
        QCOMPARE(row.at(4).toInt(), 100);
        QCOMPARE(row.at(5).toInt(), 100);
        // N starts at 30.
        QCOMPARE(row.at(6).toInt(), 30);
        QCOMPARE(row.mid(7), (QVariantList{QString(), QString(), QString()}));
        verifyFirstRunRow();
        QCOMPARE(Code::MessageFileID, 0);
        QCOMPARE(App::instance()->MessageFileURL,
                 QStringLiteral("http://127.0.0.1:9/downloads/tavrin-update.txt?source=Tavrin_OSX-v1.0.0.091231235959"));
        QVERIFY(Main::DefaultInstance()->isVisible());
        QCOMPARE(Main::DefaultInstance()->top(), 100);
        QCOMPARE(Main::DefaultInstance()->left(), 100);
    }

    void laterRunLoadsStoredValues()
    {
        launch();
        // Reset between the launches so the second one loads from the file alone.
        ResetProgramState();
        {
            DbConnection db;
            db.setDatabaseFile(FileRef::fromAbsolutePath(databasePath()));
            QVERIFY(db.connect());
            db.sqlExecute(QStringLiteral("Update Settings Set N=45, LastMessageID=7"));
        }
        const QDateTime created = QFileInfo(databasePath()).birthTime();
        // Another clock for the second launch: the stamp must stay the one recorded when the file
        // was created.
        App::Now = [] { return QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5)); };
        launch();
        App::Now = [] { return QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59)); };
        QVERIFY(m_desktop->alerts.isEmpty());
        QVERIFY(!Code::FirstRun);
        QCOMPARE(Code::N, 45);
        QCOMPARE(Code::MessageFileID, 7);
        QVERIFY(App::instance()->MessageFileURL.endsWith(QStringLiteral(".091231235959")));
        QCOMPARE(storedRow().at(0).toInt(), 1);
        // An unchanged creation time shows the file was opened, not created anew.
        QCOMPARE(QFileInfo(databasePath()).birthTime(), created);
    }

    // Stamps follow yyMMddhhmmss, each field zero-padded to two digits.
    void stampOfOtherDates_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("2009-03-05 07:08:09") << QDateTime(QDate(2009, 3, 5), QTime(7, 8, 9)) << "090305070809";
        QTest::newRow("2010-11-30 00:00:00") << QDateTime(QDate(2010, 11, 30), QTime(0, 0)) << "101130000000";
        QTest::newRow("2026-12-14 13:45:01") << QDateTime(QDate(2026, 12, 14), QTime(13, 45, 1)) << "261214134501";
    }
    void stampOfOtherDates()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, stamp);
        QCOMPARE(App::InstallationStamp(when), stamp);
    }

    void aFileThatIsNoDatabaseEndsTheProgram()
    {
        QVERIFY(QDir().mkpath(m_home->productFolder()));
        QFile file(databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a database\n");
        file.close();
        launch();
        QCOMPARE(m_desktop->alerts, QStringList{QStringLiteral("Can't open database file.")});
        QVERIFY(QuitWasRequested());
        // DBProblem is set, the main window never shows, and the file's bytes are checked to be
        // left as they were.
        QVERIFY(App::instance()->DBProblem);
        QVERIFY(!Main::DefaultInstance()->isVisible());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("not a database\n"));
    }

    void settingsWithoutTheirRowLoadNothing_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("no Settings table") << "CREATE TABLE Other (x integer)";
        QTest::newRow("a Settings table without its row")
            << "CREATE TABLE Settings (ID integer, LastMessageID integer, BuildNumber varchar, MainTop integer, "
               "MainLeft integer, N integer, Future1 varchar, Future2 varchar, Future3 varchar)";
    }
    // With a database but no Settings row, start-up loads nothing and raises no alert. FirstRun
    // stays false, N and MessageFileID are 0, no notice URL is built, and the main window still
    // shows.
    void settingsWithoutTheirRowLoadNothing()
    {
        QFETCH(QString, statement);
        QVERIFY(QDir().mkpath(m_home->productFolder()));
        {
            DbConnection db;
            db.setDatabaseFile(FileRef::fromAbsolutePath(databasePath()));
            // db goes out of scope at the end of the block, before launch opens the file.
            QVERIFY(db.createDatabaseFile());
            db.sqlExecute(statement);
        }
        launch();
        QVERIFY(m_desktop->alerts.isEmpty());
        QVERIFY(!Code::FirstRun);
        QCOMPARE(Code::N, 0);
        QCOMPARE(Code::MessageFileID, 0);
        QVERIFY(App::instance()->MessageFileURL.isEmpty());
        QVERIFY(Main::DefaultInstance()->isVisible());
    }

    void aCreationCutShortLeavesNoDatabase_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::newRow("nothing written") << 0;
        // Limits of 0, 2048 and 6144 bytes cut the creation off at different points of the file.
        QTest::newRow("half a page") << 2048;
        QTest::newRow("a page and a half") << 6144;
    }
    void aCreationCutShortLeavesNoDatabase()
    {
        QFETCH(int, bytes);
        QVERIFY(QDir().mkpath(m_home->productFolder()));
        {
            // The limit lasts only for this launch; the block ends it before the checks and the
            // retry.
            const FileSizeLimit full{rlim_t(bytes)};
            launch();
        }
        QCOMPARE(m_desktop->alerts, QStringList{QStringLiteral("Can't create database file.")});
        QVERIFY(QuitWasRequested());
        QVERIFY(!Code::FirstRun);
        // No partial file is left behind: the folder holds no entry, system entries included.
        QCOMPARE(QDir(m_home->productFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());

        // With room again, the next launch is a first run.
        ResetProgramState();
        m_desktop->alerts.clear();
        launch();
        QVERIFY(m_desktop->alerts.isEmpty());
        // With room again, the retry creates the database as on a first run, leaving only that
        // file in the folder.
        verifyFirstRunRow();
        QCOMPARE(QDir(m_home->productFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{QStringLiteral("Tavrin.rsd")});
    }

    // A zero-byte database file is handled as a first run, with no alert.
    void anEmptyDatabaseFileIsAFirstRun()
    {
        // What a creation on a full disk left behind before.
        QVERIFY(QDir().mkpath(m_home->productFolder()));
        QFile empty(databasePath());
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        launch();
        QVERIFY(m_desktop->alerts.isEmpty());
        verifyFirstRunRow();
        QVERIFY(Main::DefaultInstance()->isVisible());
    }

    void aProductFolderThatCannotBeMadeEndsTheProgram()
    {
        // A plain file where the folder should be.
        QFile blocker(m_home->productFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        launch();
        // When the folder can't be made, start-up alerts and asks to quit without showing the main
        // window.
        QCOMPARE(m_desktop->alerts, QStringList{QStringLiteral("Can't access Tavrin.rsd database file.")});
        QVERIFY(QuitWasRequested());
        QVERIFY(!Main::DefaultInstance()->isVisible());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
