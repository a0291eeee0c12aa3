/*
 * Tests how the program handles the update notice fetched from the maker's site, and the stamp it
 * sends with that request. Each test gets a fresh data folder and database from init, with
 * LastMessageID at 0, and a RecordingDesktop whose alerts and opened URLs are compared afterwards.
 * cleanup deletes any notice windows before the program state, desktop and folder go.
 * updateNoticeReply passes replies straight to GetMessage::Event_PageReceived. The other two tests
 * go through m_services, started once in initTestCase, so a reply travels over HTTP and its size
 * or request target can be checked.
 */
#include "App.h"
#include "Code.h"
#include "DbConnection.h"
#include "Message.h"
#include "Notices.h"
#include "ServiceHosts.h"
#include "StandInServices.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

// Collects every top-level Message widget, so a test can count the notice windows a reply opened
// and cleanup can delete them.
QList<Message *> messageWindows()
{
    QList<Message *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Message *>(widget))
            windows << window;
    }
    return windows;
}

// Reads LastMessageID back through a fresh connection, so a test sees what was stored rather than
// Code::MessageFileID. Gives -1 when the file won't connect or the table has no row;
// updateNoticeReply skips this check when the database is unreachable.
int storedLastMessageID()
{
    DbConnection db;
    db.setDatabaseFile(Code::fGlobalDB);
    if (!db.connect())
        return -1;
    const std::optional<DbRows> rows = db.sqlSelect(QStringLiteral("Select * from Settings"));
    return rows && rows->hasRow() ? rows->columnInt(QStringLiteral("LastMessageID")) : -1;
}

} // namespace

// QtTest runs initTestCase once, then init and cleanup around every row of every test slot.
class TestNotices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void updateNoticeReply_data();
    void updateNoticeReply();
    void aReplyOverTheLimitIsDroppedSilently_data();
    void aReplyOverTheLimitIsDroppedSilently();
    void theStampStaysOneQueryValue_data();
    void theStampStaysOneQueryValue();

private:
    // Serves the whole run; a test that sets overrides clears them again, as
    // aReplyOverTheLimitIsDroppedSilently does.
    StandInServices m_services;
    // Recreated in each init, so every test starts with its own database file.
    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<RecordingDesktop> m_desktop;
};

void TestNotices::initTestCase()
{
    // A failure here aborts the run, with the services' own error text as the message.
    QVERIFY2(m_services.start(), qPrintable(m_services.errorString()));
}

void TestNotices::init()
{
    m_home = std::make_unique<TempDataHome>();
    m_desktop = std::make_unique<RecordingDesktop>();
    QVERIFY(QDir().mkpath(m_home->productFolder()));
    // Points the program's data folder and global database at the temporary home, so the tests
    // read and write only there.
    Code::AppDataFolder = FileRef::fromAbsolutePath(m_home->productFolder());
    Code::fGlobalDB = Code::AppDataFolder.fileInside(QStringLiteral("Tavrin.rsd"));
    QVERIFY(!Code::fGlobalDB.isNull());
    (new App())->CreateDatabase();
    // A new database starts with LastMessageID 0, the value the over-the-limit test expects to
    // find unchanged when a reply is dropped.
    QCOMPARE(storedLastMessageID(), 0);
}

void TestNotices::cleanup()
{
    // Notice windows are deleted first so none survive into the next test's window count.
    qDeleteAll(messageWindows());
    ResetProgramState();
    m_desktop.reset();
    m_home.reset();
}

// Each row gives the reply body and the starting state, then the expected outcome: the stored
// LastMessageID, whether a window shows, its link and text, what one press of Go! opens, and the
// alerts. For example, "newer notice" starts at 2 with a reply numbered 3, so 3 is stored and the
// window shows. "older than the one seen" starts at 9, so 9 stays and nothing shows.
void TestNotices::updateNoticeReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("lastSeen");        // stored and loaded at start-up
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<bool>("databaseReachable");
    QTest::addColumn<int>("storedAfter");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("text");        // as the text area gives it back
    QTest::addColumn<QStringList>("opened");  // by one press of "Go!"
    QTest::addColumn<QStringList>("alerts");

    const QByteArray notice3("3\nhttp://www.tavrin.example/news/3\nVersion 1.1 is out.");
    const QStringList link3{"http://www.tavrin.example/news/3"};

    QTest::newRow("newer notice") << notice3 << 2 << false << true << 3 << true
                                  << link3.first() << "Version 1.1 is out." << link3 << QStringList();
    QTest::newRow("notice already seen") << notice3 << 3 << false << true << 3 << false
                                         << QString() << QString() << QStringList() << QStringList();
    QTest::newRow("older than the one seen") << notice3 << 9 << false << true << 9 << false
                                             << QString() << QString() << QStringList() << QStringList();
    // On a first run the number is stored but no window opens.
    QTest::newRow("first run records only") << notice3 << 0 << true << true << 3 << false
                                            << QString() << QString() << QStringList() << QStringList();
    // A number of zero or below is neither stored nor shown.
    QTest::newRow("number zero") << QByteArray("0\nhttp://www.tavrin.example/\nZero.") << 0 << false << true
                                 << 0 << false << QString() << QString() << QStringList() << QStringList();
    QTest::newRow("negative number") << QByteArray("-4\nhttp://www.tavrin.example/\nBelow.") << 0 << false
                                     << true << 0 << false << QString() << QString() << QStringList()
                                     << QStringList();
    QTest::newRow("text lines end in CR")
        << QByteArray("5\rhttp://www.tavrin.example/5\rFirst line\rSecond line") << 2 << false << true << 5
        << true << "http://www.tavrin.example/5" << "First line\nSecond line"
        << QStringList{"http://www.tavrin.example/5"} << QStringList();
    // Every CR LF is two line ends: the link line is empty and the text
    // starts with the link.
    QTest::newRow("CR LF line ends")
        << QByteArray("3\r\nhttp://www.tavrin.example/3\r\nLine one\r\nLine two\r\n") << 2 << false << true << 3
        << true << QString() << "http://www.tavrin.example/3\n\nLine one\n\nLine two\n\n" << QStringList()
        << QStringList();
    QTest::newRow("two lines only") << QByteArray("4\nhttp://www.tavrin.example/4") << 2 << false << true << 4
                                    << true << "http://www.tavrin.example/4" << QString()
                                    << QStringList{"http://www.tavrin.example/4"} << QStringList();
    QTest::newRow("nothing after the link line")
        << QByteArray("4\nhttp://www.tavrin.example/4\n") << 2 << false << true << 4 << true
        << "http://www.tavrin.example/4" << QString() << QStringList{"http://www.tavrin.example/4"}
        << QStringList();
    // The text starts two characters early: the link's last character and
    // the line end.
    QTest::newRow("leading zeros") << QByteArray("007\nhttp://www.tavrin.example/seven\nNotice seven.") << 2
                                   << false << true << 7 << true << "http://www.tavrin.example/seven"
                                   << "n\nNotice seven." << QStringList{"http://www.tavrin.example/seven"}
                                   << QStringList();
    // A reply whose first line is no number changes nothing: LastMessageID stays at the 2 written
    // before the call.
    QTest::newRow("HTML error page")
        << QByteArray("<html><head><title>404 Not Found</title></head>\n<body>Not Found</body></html>\n") << 2
        << false << true << 2 << false << QString() << QString() << QStringList() << QStringList();
    QTest::newRow("empty body") << QByteArray() << 0 << false << true << 0 << false << QString() << QString()
                                << QStringList() << QStringList();
    // The window shows a script or file link as given, but pressing Go! opens nothing for it, as
    // the empty opened list shows.
    QTest::newRow("script link") << QByteArray("6\njavascript:alert(1)\nPress Go!") << 2 << false << true << 6
                                 << true << "javascript:alert(1)" << "Press Go!" << QStringList()
                                 << QStringList();
    QTest::newRow("file link") << QByteArray("6\nfile:///etc/passwd\nPress Go!") << 2 << false << true << 6
                               << true << "file:///etc/passwd" << "Press Go!" << QStringList() << QStringList();
    QTest::newRow("markup shown as text")
        << QByteArray("6\nhttp://www.tavrin.example/\n<b>Bold</b> <a href=\"file:///x\">link</a>") << 2 << false
        << true << 6 << true << "http://www.tavrin.example/" << "<b>Bold</b> <a href=\"file:///x\">link</a>"
        << QStringList{"http://www.tavrin.example/"} << QStringList();
    // With the file unreadable the notice still shows but nothing is stored; storedAfter is -1
    // here, and the test skips that check when the database is unreachable.
    QTest::newRow("database unreachable")
        << notice3 << 2 << false << false << -1 << true << link3.first() << "Version 1.1 is out." << link3
        << QStringList{"GetMessage.PageReceived can't open database file."};
    QTest::newRow("database unreachable on first run")
        << notice3 << 0 << true << false << -1 << false << QString() << QString() << QStringList()
        << QStringList{"GetMessage.PageReceived can't open database file."};
}

void TestNotices::updateNoticeReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, lastSeen);
    QFETCH(bool, firstRun);
    QFETCH(bool, databaseReachable);
    QFETCH(int, storedAfter);
    QFETCH(bool, shown);
    QFETCH(QString, link);
    QFETCH(QString, text);
    QFETCH(QStringList, opened);
    QFETCH(QStringList, alerts);

    {
        DbConnection db;
        db.setDatabaseFile(Code::fGlobalDB);
        QVERIFY(db.connect());
        // Stores the starting LastMessageID; db goes out of scope at the end of the block, before
        // the file may be overwritten below.
        db.sqlExecute(QStringLiteral("Update Settings Set LastMessageID=%1").arg(lastSeen));
        db.commit();
    }
    if (!databaseReachable) {
        QFile file(Code::fGlobalDB.absolutePath());
        // Truncating and writing plain text leaves a file that can't be opened as a database,
        // which the unreachable rows expect an alert for.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a database");
    }
    // The in-memory copies are set as start-up would have loaded them from the database.
    Code::MessageFileID = lastSeen;
    Code::FirstRun = firstRun;

    GetMessage request;
    // Called directly with status 200 and no headers, so the parsing is tested without any
    // network.
    request.Event_PageReceived(QStringLiteral("http://www.tavrin.example/downloads/tavrin-update.txt"), 200, {},
                               reply);

    if (databaseReachable)
        QCOMPARE(storedLastMessageID(), storedAfter);
    QCOMPARE(m_desktop->alerts, alerts);
    // Code::MessageFileID keeps its starting value even after a newer number is stored.
    QCOMPARE(Code::MessageFileID, lastSeen);

    const QList<Message *> windows = messageWindows();
    // A reply opens one notice window or none.
    QCOMPARE(windows.size(), shown ? 1 : 0);
    if (!shown)
        return;
    Message *window = windows.first();
    QVERIFY(window->isVisible());
    QCOMPARE(window->URL, link);
    // Plain text is compared, so markup in the reply must come back as literal characters.
    QCOMPARE(window->efMessage()->toPlainText(), text);
    // One press of Go! must open exactly the listed URLs, and none for the script or file links.
    QTest::mouseClick(window->pbGo(), Qt::LeftButton);
    QCOMPARE(m_desktop->urls, opened);
}

// The body limit under test is 64 KiB: exactly 65536 bytes is delivered and one byte more is
// dropped. A small body with 100 extra headers is dropped too, for both the update and the install
// request.
void TestNotices::aReplyOverTheLimitIsDroppedSilently_data()
{
    QTest::addColumn<bool>("install");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("headerLines"); // besides the server's own
    QTest::addColumn<bool>("delivered");
    QTest::newRow("update notice at the limit") << false << 64 * 1024 << 0 << true;
    QTest::newRow("update notice one byte over") << false << 64 * 1024 + 1 << 0 << false;
    QTest::newRow("install reply one byte over") << true << 64 * 1024 + 1 << 0 << false;
    QTest::newRow("update notice with headers over their limits") << false << 100 << 100 << false;
    QTest::newRow("install reply with headers over their limits") << true << 100 << 100 << false;
}

void TestNotices::aReplyOverTheLimitIsDroppedSilently()
{
    QFETCH(bool, install);
    QFETCH(int, size);
    QFETCH(int, headerLines);
    QFETCH(bool, delivered);
    QByteArray notice = "9\nhttp://www.tavrin.example/9\n";
    // Pads with 'n' so the whole body is exactly size bytes, e.g. 65537 for the one-over rows.
    notice += QByteArray(size - notice.size(), 'n');
    HttpReply reply;
    reply.body = notice;
    for (int i = 0; i < headerLines; ++i)
        reply.headers.append({"X-Pad-" + QByteArray::number(i), "p"});
    // m_services answers the requested path with this reply instead of its usual one.
    m_services.setOverride(install ? "/downloads/tavrin-install.txt" : "/downloads/tavrin-update.txt", reply);
    // 2 is below the notice's 9, so a delivered reply counts as new and stores 9.
    Code::MessageFileID = 2;
    Code::FirstRun = false;

    // The QPointer turns null when the request deletes itself, which the wait below relies on.
    QPointer<HttpClient> request = install ? static_cast<HttpClient *>(new Install()) : new GetMessage();
    // Attached before Get, so a PageReceived emitted at any point is counted.
    QSignalSpy received(request.data(), &HttpClient::PageReceived);
    request->Get(QStringLiteral("http://") + m_services.makerHost()
                 + (install ? QStringLiteral("/downloads/tavrin-install.txt?Source=Tavrin-OSX")
                            : QStringLiteral("/downloads/tavrin-update.txt?source=Tavrin_OSX-v1.0.0.1")));
    // Either way the request deletes itself once it has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!request, 10000);
    // Cleared so later tests get the services' normal replies.
    m_services.clearOverrides();

    // Dropping a reply raises no alert.
    QVERIFY(m_desktop->alerts.isEmpty());
    // The install reply has no stored number or window to check, only whether PageReceived fired.
    if (!install) {
        // 9 when delivered, otherwise the 0 init created.
        QCOMPARE(storedLastMessageID(), delivered ? 9 : 0);
        QCOMPARE(messageWindows().size(), delivered ? 1 : 0);
    }
    QCOMPARE(received.count(), delivered ? 1 : 0);
}

// Stamps holding characters that mean something in a URL must still reach the site as one
// percent-encoded value of source. For example, "&x=1#frag" arrives as %26x%3D1%23frag instead of
// starting a second key and a fragment.
void TestNotices::theStampStaysOneQueryValue_data()
{
    QTest::addColumn<QString>("stamp"); // as stored
    QTest::addColumn<QByteArray>("query"); // as the maker's site receives it
    QTest::newRow("twelve digits") << "091231235959" << QByteArray("source=Tavrin_OSX-v1.0.0.091231235959");
    QTest::newRow("a key and a fragment") << "&x=1#frag" << QByteArray("source=Tavrin_OSX-v1.0.0.%26x%3D1%23frag");
    QTest::newRow("space, plus and percent") << "1 +%" << QByteArray("source=Tavrin_OSX-v1.0.0.1%20%2B%25");
}

void TestNotices::theStampStaysOneQueryValue()
{
    // The stamp as a changed database file holds it, loaded at start-up.
    QFETCH(QString, stamp);
    QFETCH(QByteArray, query);
    {
        DbConnection db;
        db.setDatabaseFile(Code::fGlobalDB);
        QVERIFY(db.connect());
        // Stores the stamp as BuildNumber, which Init then loads.
        db.sqlExecute(QStringLiteral("Update Settings Set BuildNumber='") + stamp + QStringLiteral("'"));
        db.commit();
    }
    // Fixes the version part of the source value at 1.0.0.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // Sends the notice request to m_services, so the target it receives can be inspected.
    Hosts().maker = m_services.makerHost();
    // Clears earlier requests so the count below holds only the one Init makes.
    m_services.clearRequests();
    App::instance()->Init();

    const QUrl url(App::instance()->MessageFileURL);
    QVERIFY(!url.hasFragment());
    // FullyDecoded gives the values back as stored, so a stamp split at "&" would show up as two
    // items.
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().first, QStringLiteral("source"));
    QCOMPARE(items.first().second, QStringLiteral("Tavrin_OSX-v1.0.0.") + stamp);
    // The request is sent asynchronously, so the test waits up to ten seconds for m_services to
    // log it.
    QTRY_COMPARE_WITH_TIMEOUT(m_services.requests("/downloads/tavrin-update.txt").size(), 1, 10000);
    // The raw target is compared as well, which pins the encoding the site receives and not just
    // the value that decodes back.
    QCOMPARE(m_services.requests("/downloads/tavrin-update.txt").first().target,
             "/downloads/tavrin-update.txt?" + query);
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
