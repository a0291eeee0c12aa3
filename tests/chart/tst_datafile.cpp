/*
 * Drives Main's save and open paths end to end against files in a fresh temporary folder. Each
 * test queues in RecordingDesktop's saveAnswers or openAnswers the paths the dialogs should answer
 * with. It then reads back the dialog events and alert texts the desktop recorded. init and
 * cleanup rebuild the folder, the desktop, the file types and Code::N around every test. The cases
 * cover a save that reopens to the same series, output cut to the shortest series, cancelling,
 * saving onto a folder, a disk that fills mid-save, a folder that forbids new files, and the
 * outcomes of opening.
 */
#include "Code.h"
#include "FileTypes.h"
#include "Main.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Filter text the save and open dialogs must be offered, as it appears in the recorded events.
const QString textFilter = QStringLiteral("text (*.asc *.ascii *.text *.txt)");
// Status text Main shows after opening a series too short for the FDI.
const QString sparseText = QStringLiteral("There may not be enough data to plot the FDI.");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Returns a marker instead of an empty array, so an unreadable file never equals an expected
    // empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // On failure these macros return only from this helper; the failure is still reported, but the
    // calling test runs on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestDataFile : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordingDesktop> m_desktop;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Dates and adjusted closes of the fixture, oldest first.
    static void spySeries(QStringList &dates, std::vector<double> &prices)
    {
        QList<QByteArray> lines = readFixture(QStringLiteral("SPY-2012-slice.csv")).split('\n');
        lines.removeFirst();
        // The fixture lists newest first, so walking backwards gives oldest first. The empty piece
        // after the last line end has fewer than seven fields and is skipped.
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            const QList<QByteArray> fields = line->split(',');
            if (fields.size() < 7)
                continue;
            dates << QString::fromLatin1(fields.at(0));
            prices.push_back(fields.at(6).toDouble());
        }
    }

    Main *windowWithSeries(const QStringList &dates, const std::vector<double> &prices,
                           const std::vector<double> &fdis)
    {
        // The series are set directly on a new window, without loading any file.
        auto *window = new Main();
        window->DateArray = dates;
        window->PriceArray = prices;
        window->FDIArray = fdis;
        return window;
    }

private slots:
    void initTestCase()
    {
        KeepRequestsLocal();
    }

    void init()
    {
        // A fresh folder and desktop for each test, so queued answers and recorded alerts never
        // carry over.
        m_dir = std::make_unique<QTemporaryDir>();
        m_desktop = std::make_unique<RecordingDesktop>();
        FileTypes::Initialize();
        Code::N = 30;
    }

    void cleanup()
    {
        // A folder left read-only by a failed check would outlive the test.
        QFile::setPermissions(path(QStringLiteral("locked")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ResetProgramState();
        m_desktop.reset();
        m_dir.reset();
    }

    void savedSeriesReopensAsTheSame()
    {
        QStringList dates;
        std::vector<double> prices;
        spySeries(dates, prices);
        QCOMPARE(dates.size(), 120);
        std::vector<double> fdis(prices.size(), 0.0);
        // The first 30 values stay 0; from there on, k = 119 gives 1.119, which is written as
        // 1.1190.
        for (size_t k = 30; k < fdis.size(); ++k)
            fdis[k] = 1.0 + double(k) / 1000.0;
        Main *saving = windowWithSeries(dates, prices, fdis);
        m_desktop->saveAnswers << path(QStringLiteral("FDI.txt"));
        QVERIFY(saving->mSaveData_Action());
        // The save dialog is offered the text filter and the proposed name FDI.txt.
        QCOMPARE(m_desktop->events, QStringList{QStringLiteral("save-dialog:") + textFilter + QStringLiteral("|FDI.txt")});

        const QList<QByteArray> lines = readAll(path(QStringLiteral("FDI.txt"))).split('\n');
        QCOMPARE(lines.size(), 121); // 120 lines, each ended
        // Fields are tab-separated; the price keeps its short text, and the FDI always has four
        // decimals.
        QCOMPARE(lines.first(), QByteArray("2012-03-23\t138.93\t0.0000"));
        QCOMPARE(lines.at(119), QByteArray("2012-09-12\t144.39\t1.1190"));
        QVERIFY(lines.last().isEmpty());

        auto *opening = new Main();
        opening->show();
        // The flag is set first so the test can see that opening a file clears it.
        opening->YahooData = true;
        m_desktop->events.clear();
        m_desktop->openAnswers << path(QStringLiteral("FDI.txt"));
        QVERIFY(opening->mOpenData_Action());
        QCOMPARE(m_desktop->events, QStringList{QStringLiteral("open-dialog:") + textFilter});
        QCOMPARE(opening->DateArray, dates);
        // Exact double comparison: the saved price text must read back to the same value.
        QCOMPARE(opening->PriceArray, prices);
        QCOMPARE(opening->fInput, FileRef::fromAbsolutePath(path(QStringLiteral("FDI.txt"))));
        QVERIFY(!opening->YahooData);
        QVERIFY(m_desktop->alerts.isEmpty());
    }

    void savingWritesAsFarAsEverySeriesReaches_data()
    {
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<std::vector<double>>("prices");
        QTest::addColumn<std::vector<double>>("fdis");
        QTest::addColumn<QByteArray>("content");
        const QStringList three = {"d1", "d2", "d3"};
        QTest::newRow("nothing graphed") << QStringList() << std::vector<double>() << std::vector<double>()
                                         << QByteArray();
        // Prices are written without padding (30, 0.1), while FDI values are rounded to four
        // places, so 1.23456 becomes 1.2346.
        QTest::newRow("all three alike") << three << std::vector<double>{27.83, 30, 0.1}
                                         << std::vector<double>{0, 1.23456, 1.5}
                                         << QByteArray("d1\t27.83\t0.0000\nd2\t30\t1.2346\nd3\t0.1\t1.5000\n");
        // Only as many lines are written as the shortest series has entries: one FDI value gives
        // one line, two prices give two.
        QTest::newRow("fewer FDI values") << three << std::vector<double>{1, 2, 3} << std::vector<double>{0}
                                          << QByteArray("d1\t1\t0.0000\n");
        QTest::newRow("fewer prices") << three << std::vector<double>{1, 2} << std::vector<double>{0, 0, 0}
                                      << QByteArray("d1\t1\t0.0000\nd2\t2\t0.0000\n");
    }
    void savingWritesAsFarAsEverySeriesReaches()
    {
        QFETCH(QStringList, dates);
        QFETCH(std::vector<double>, prices);
        QFETCH(std::vector<double>, fdis);
        QFETCH(QByteArray, content);
        // An older, longer file is replaced, not overwritten in place.
        writeBytes(path(QStringLiteral("old.txt")), QByteArray(4000, 'x'));
        m_desktop->saveAnswers << path(QStringLiteral("old.txt"));
        windowWithSeries(dates, prices, fdis)->WriteFile();
        QCOMPARE(readAll(path(QStringLiteral("old.txt"))), content);
        QVERIFY(m_desktop->alerts.isEmpty());
    }

    void cancelledSaveWritesNothing()
    {
        // No answer is queued, so the save dialog is cancelled.
        windowWithSeries({"d1"}, {1}, {0})->WriteFile();
        // The single event is the dialog itself.
        QCOMPARE(m_desktop->events.size(), 1);
        QVERIFY(m_desktop->alerts.isEmpty());
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void saveOntoAFolderShowsTheAlert()
    {
        const QString folder = path(QStringLiteral("FDI.txt"));
        QVERIFY(QDir().mkpath(folder));
        writeBytes(folder + QStringLiteral("/inside.txt"), "kept\n");
        m_desktop->saveAnswers << folder;
        windowWithSeries({"d1"}, {1}, {0})->WriteFile();
        QCOMPARE(m_desktop->alerts.size(), 1);
        const QString alert = m_desktop->alerts.first();
        QVERIFY2(alert.startsWith(QStringLiteral("Couldn't save data to ") + folder), qPrintable(alert));
        // The reason follows the first ": ".
        QVERIFY2(alert.section(QStringLiteral(": "), 1).size() > 0, qPrintable(alert)); // the reason
        QVERIFY(QFileInfo(folder).isDir());
        // The folder and its contents are left untouched.
        QCOMPARE(readAll(folder + QStringLiteral("/inside.txt")), QByteArray("kept\n"));
    }

    // A disk that fills up part-way through the save: the old file stays whole.
    void aSaveThatFailsPartWayKeepsTheOldFile()
    {
        QStringList dates;
        std::vector<double> prices;
        spySeries(dates, prices);
        const QString target = path(QStringLiteral("FDI.txt"));
        // The one-line old file must survive unchanged.
        writeBytes(target, "2001-01-02\t1\t0.0000\n");
        Main *window = windowWithSeries(dates, prices, std::vector<double>(prices.size(), 1.5));
        m_desktop->saveAnswers << target;

        // Files may not grow past 1 KiB while the save runs (the series needs about 3).
        rlimit previous{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        small.rlim_cur = 1024;
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        window->WriteFile();
        // Limit and handler are restored before any check below can return early.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(readAll(target), QByteArray("2001-01-02\t1\t0.0000\n"));
        // Only FDI.txt remains, so the partly written file from the failed save is gone.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("FDI.txt")});
        QCOMPARE(m_desktop->alerts.size(), 1);
        QVERIFY2(m_desktop->alerts.first().startsWith(QStringLiteral("Couldn't save data to ") + target + ": "),
                 qPrintable(m_desktop->alerts.first()));
    }

    // A folder that allows no new files leaves no room for a temporary file
    // beside the chosen one: a chosen file that may be written is then
    // written in place; otherwise the save fails as before and makes nothing.
    // Root ignores folder permissions, so the save runs in a child process
    // as 'nobody' when the tests run as root.
    void savingInAFolderThatAllowsNoNewFiles_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("writable");
        QTest::newRow("writable file") << true << true;
        QTest::newRow("read-only file") << true << false;
        QTest::newRow("no file yet") << false << false;
    }
    void savingInAFolderThatAllowsNoNewFiles()
    {
        QFETCH(bool, exists);
        QFETCH(bool, writable);
        const bool root = geteuid() == 0;
        uid_t uid = geteuid();
        gid_t gid = getegid();
        if (root) {
            const passwd *nobody = getpwnam("nobody");
            if (!nobody)
                QSKIP("no 'nobody' user to save as");
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
        // The other user must reach the folder.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
        const QString folder = path(QStringLiteral("locked"));
        const QString target = folder + QStringLiteral("/FDI.txt");
        QVERIFY(QDir().mkdir(folder));
        const QByteArray old("2001-01-02\t1\t0.0000\n2001-01-03\t2\t0.0000\n2001-01-04\t3\t0.0000\n");
        if (exists) {
            writeBytes(target, old);
            // Giving the file to the saving user lets that user write it in place; when not
            // running as root, these are the current ids.
            if (chown(QFile::encodeName(target).constData(), uid, gid) != 0)
                QSKIP("cannot give the file to the 'nobody' user here");
            // 0644 lets the owner write; 0444 makes the file read-only even for its owner.
            QCOMPARE(chmod(QFile::encodeName(target).constData(), writable ? 0644 : 0444), 0);
        }
        // 0555 takes write permission off the folder, so no new file can be created in it.
        QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0555), 0);

        Main *window = windowWithSeries({"d1", "d2"}, {27.83, 30}, {0, 1.5});
        m_desktop->saveAnswers << target;
        // Exit codes of the child: Saved is 0, and the others say why the check cannot run here.
        enum Outcome { Saved, AlertsNotSent, CannotSwitchUser, FolderUnreachable, FolderAllowsNewFiles };
        int alerts[2];
        // The child's alerts live in its own copy of memory, so a pipe carries them back.
        QCOMPARE(pipe(alerts), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The child sends back its alerts and leaves through _exit only.
            ::close(alerts[0]);
            const QByteArray folderName = QFile::encodeName(folder);
            // Groups first, then group id, then user id: once the user id is dropped, the process
            // may no longer change its groups.
            if (root && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
                _exit(CannotSwitchUser);
            if (access(folderName.constData(), X_OK) != 0)
                _exit(FolderUnreachable);
            // If the folder is still writable for this user, permissions do not bind here and the
            // case cannot be tested.
            if (access(folderName.constData(), W_OK) == 0)
                _exit(FolderAllowsNewFiles);
            window->WriteFile();
            const QByteArray text = m_desktop->alerts.join(QLatin1Char('\n')).toUtf8();
            // _exit skips atexit handlers and destructors, which belong to the parent's test run;
            // the exit status tells whether every alert byte was written.
            _exit(::write(alerts[1], text.constData(), size_t(text.size())) == text.size() ? Saved : AlertsNotSent);
        }
        ::close(alerts[1]);
        QByteArray text;
        char buffer[4096];
        // Reads until end of file, retrying when a signal interrupts a read and stopping on any
        // other error.
        for (ssize_t got; (got = ::read(alerts[0], buffer, sizeof buffer)) != 0;) {
            if (got > 0)
                text.append(buffer, got);
            else if (errno != EINTR)
                break;
        }
        ::close(alerts[0]);
        int status = 0;
        // The child is reaped only after the pipe is drained, so a child blocked writing to a full
        // pipe can still finish.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == CannotSwitchUser)
            QSKIP("cannot switch to the 'nobody' user here");
        if (WEXITSTATUS(status) == FolderUnreachable)
            QSKIP(qPrintable(QStringLiteral("the saving user cannot reach %1 (TMPDIR)").arg(folder)));
        if (WEXITSTATUS(status) == FolderAllowsNewFiles)
            QSKIP("folder permissions do not bind the saving user here");
        QCOMPARE(WEXITSTATUS(status), int(Saved));

        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // A writable file is rewritten in place with no alert; otherwise there is exactly one
        // alert and the old bytes stay.
        if (exists && writable) {
            QCOMPARE(QString::fromUtf8(text), QString());
            QCOMPARE(readAll(target), QByteArray("d1\t27.83\t0.0000\nd2\t30\t1.5000\n"));
        } else {
            QVERIFY2(text.startsWith("Couldn't save data to " + QFile::encodeName(target) + ": "), text.constData());
            QVERIFY2(!text.contains('\n'), text.constData()); // one alert
            if (exists)
                QCOMPARE(readAll(target), old);
        }
        // No temporary or new file may be left behind in the folder.
        QCOMPARE(entries, exists ? QStringList{QStringLiteral("FDI.txt")} : QStringList());
    }

    void openingThroughTheDialog_data()
    {
        QTest::addColumn<QString>("choice"); // "" cancels
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("fileChosen");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<QString>("status");
        const QStringList before = {"old1", "old2"};
        // Cancelling keeps the old series and status, yet still clears fInput and the flag.
        QTest::newRow("cancelled") << QString() << QByteArray() << false << before << QStringList()
                                   << QStringLiteral("before");
        // An empty or missing file keeps the old dates but shows the sparse-data status.
        QTest::newRow("empty file") << QStringLiteral("empty.txt") << QByteArray() << true << before
                                    << QStringList() << sparseText;
        QTest::newRow("missing file") << QStringLiteral("missing.txt") << QByteArray() << true << before
                                      << QStringList() << sparseText;
        QTest::newRow("short file") << QStringLiteral("short.txt") << QByteArray("d1\t10\nd2\t11\n") << true
                                    << QStringList{"d1", "d2"} << QStringList() << sparseText;
        // Opening a folder clears the series and raises one alert.
        QTest::newRow("unreadable") << QStringLiteral("folder") << QByteArray() << true << QStringList()
                                    << QStringList{"LoadFile couldn't open file"} << sparseText;
    }
    void openingThroughTheDialog()
    {
        QFETCH(QString, choice);
        QFETCH(QByteArray, content);
        QFETCH(bool, fileChosen);
        QFETCH(QStringList, dates);
        QFETCH(QStringList, alerts);
        QFETCH(QString, status);
        if (choice == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path(choice)));
            writeBytes(path(choice) + QStringLiteral("/inside.txt"), "x\n");
            // The unreadable row relies on the folder reporting a length of at least 1; where it
            // reports less, the row is skipped.
            if (FileRef::fromAbsolutePath(path(choice)).length() < 1)
                QSKIP("folders report no size on this file system");
        } else if (!choice.isEmpty() && choice != QLatin1String("missing.txt")) {
            writeBytes(path(choice), content);
        }
        if (!choice.isEmpty())
            m_desktop->openAnswers << path(choice);

        auto *window = new Main();
        window->show();
        window->DateArray = {"old1", "old2"};
        window->PriceArray = {1, 2};
        window->fInput = FileRef::fromAbsolutePath(path(QStringLiteral("earlier.txt")));
        window->YahooData = true;
        window->SparseData = true; // two points are too few
        // A known status text shows whether opening replaced it.
        window->stStatus()->setText(QStringLiteral("before"));

        window->OpenDataFile();
        // fInput is null exactly when no file was chosen, even though it held earlier.txt before
        // the call.
        QCOMPARE(window->fInput.isNull(), !fileChosen);
        if (fileChosen)
            QCOMPARE(window->fInput.absolutePath(), FileRef::fromAbsolutePath(path(choice)).absolutePath());
        QVERIFY(!window->YahooData);
        QCOMPARE(window->DateArray, dates);
        QCOMPARE(m_desktop->alerts, alerts);
        QCOMPARE(window->stStatus()->text(), status);
    }
};

QTEST_MAIN(TestDataFile)
#include "tst_datafile.moc"
