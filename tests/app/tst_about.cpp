/*
 * Tests the About window built by About::DefaultInstance: its labels and their order, the version
 * line, and which mouse actions on the product link open a URL. Opened URLs are read from the urls
 * list of the RecordingDesktop that init makes before each test. The last test checks that App's
 * About choice keeps a single window. init saves the application version and Hosts().maker, and
 * cleanup deletes every About window before putting both back, so no test sees another's window or
 * settings.
 */
#include "About.h"
#include "App.h"
#include "ServiceHosts.h"
#include "TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// Hidden windows count too, so cleanup deletes them and oneWindowAtATime counts them.
QList<About *> aboutWindows()
{
    QList<About *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<About *>(widget))
            windows << window;
    }
    return windows;
}

// Bringing a window to the front is not supported offscreen: expect the
// platform's note once per choice of About.
void expectRaiseNotes(int count)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return;
    // QTest fails a test if an ignored message never comes, so count must match the number of
    // raise calls exactly.
    for (int i = 0; i < count; ++i)
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
}

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void contents();
    void versionLine_data();
    void versionLine();
    void linkOpensTheProductPage_data();
    void linkOpensTheProductPage();
    void everyClickOnTheLinkCounts_data();
    void everyClickOnTheLinkCounts();
    void oneWindowAtATime();

private:
    std::unique_ptr<RecordingDesktop> m_desktop;
    QString m_version;
    QString m_maker;
};

void TestAbout::init()
{
    m_desktop = std::make_unique<RecordingDesktop>();
    m_version = QCoreApplication::applicationVersion();
    m_maker = Hosts().maker;
}

void TestAbout::cleanup()
{
    // Windows go first, while the desktop they may report to still exists.
    qDeleteAll(aboutWindows());
    QCoreApplication::setApplicationVersion(m_version);
    Hosts().maker = m_maker;
    m_desktop.reset();
}

void TestAbout::contents()
{
    Hosts().maker = QStringLiteral("127.0.0.1:8123");
    About *window = About::DefaultInstance();
    QCOMPARE(window->windowTitle(), QStringLiteral("About Tavrin"));
    // The content below the menu bar; the window cannot be resized.
    QCOMPARE(window->StaticText5()->parentWidget()->size(), QSize(428, 260));
    // Equal minimum and maximum sizes are what make the window fixed-size.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(window->stVersion()->text(), QStringLiteral("Version"));

    // Read from top to bottom.
    const QList<QLabel *> labels{window->StaticText5(), window->StaticText3(), window->StaticText4(),
                                 window->StaticText6(), window->StaticText2(), window->stVersion(),
                                 window->StaticText1()};
    // Each label must lie strictly below the one listed before it.
    for (int i = 1; i < labels.size(); ++i)
        QVERIFY(labels[i - 1]->y() < labels[i]->y());
    QCOMPARE(window->StaticText5()->text(), QStringLiteral("Tavrin"));
    QCOMPARE(window->StaticText3()->text(), QStringLiteral("by"));
    QCOMPARE(window->StaticText2()->text(), QStringLiteral("http://127.0.0.1:8123/tavrin"));
    QCOMPARE(window->StaticText2()->palette().color(QPalette::WindowText), QColor(0x0A, 0x1A, 0xFF));
    for (QLabel *label : labels) {
        // Plain text format keeps label text from being read as rich text.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!label->text().isEmpty());
    }
}

void TestAbout::versionLine_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("line");

    QTest::newRow("release") << "1.0.0" << "Version: 1.0.0";
    QTest::newRow("pre-release") << "2.1b3" << "Version: 2.1b3";
    // The prefix is kept even for an empty version, trailing space included.
    QTest::newRow("empty") << "" << "Version: ";
}

void TestAbout::versionLine()
{
    QFETCH(QString, version);
    QFETCH(QString, line);

    QCoreApplication::setApplicationVersion(version);
    About *window = About::DefaultInstance();
    // The version line is filled in by showing the window. Unshown, it still reads "Version", as
    // contents checks.
    window->show();
    QCOMPARE(window->stVersion()->text(), line);
}

void TestAbout::linkOpensTheProductPage_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("opened");

    QTest::newRow("link, one click") << "StaticText2" << 1 << 1;
    QTest::newRow("link, three clicks") << "StaticText2" << 3 << 3;
    QTest::newRow("product name") << "StaticText5" << 2 << 0;
    QTest::newRow("version") << "stVersion" << 1 << 0;
    QTest::newRow("closing line") << "StaticText1" << 1 << 0;
}

void TestAbout::linkOpensTheProductPage()
{
    QFETCH(QString, label);
    QFETCH(int, clicks);
    QFETCH(int, opened);

    About *window = About::DefaultInstance();
    window->show();
    // Clicks are sent only once the window is exposed, so they reach its labels.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *target = window->findChild<QLabel *>(label);
    QVERIFY(target);
    for (int i = 0; i < clicks; ++i)
        QTest::mouseClick(target, Qt::LeftButton);

    // QStringList(n, url) holds n copies of the URL. Three clicks on the link give three equal
    // entries, and zero gives an empty list.
    QCOMPARE(m_desktop->urls, QStringList(opened, QStringLiteral("http://") + Hosts().maker + "/tavrin"));
    QVERIFY(window->isVisible());

    // A press alone opens nothing; the release does.
    QTest::mousePress(window->StaticText2(), Qt::LeftButton);
    QCOMPARE(m_desktop->urls.size(), opened);
    QTest::mouseRelease(window->StaticText2(), Qt::LeftButton);
    QCOMPARE(m_desktop->urls.size(), opened + 1);
}

void TestAbout::everyClickOnTheLinkCounts_data()
{
    // Each step is "click", "double-click", "press" or "release", then the
    // label where it happens; the mouse goes through the window as a user's does.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("opened");

    QTest::newRow("click") << QStringList{"click StaticText2"} << 1;
    // A double-click opens the page twice, and a press that starts off the link opens nothing.
    QTest::newRow("double-click") << QStringList{"double-click StaticText2"} << 2;
    QTest::newRow("double-click, then a click")
        << QStringList{"double-click StaticText2", "click StaticText2"} << 3;
    QTest::newRow("two double-clicks") << QStringList{"double-click StaticText2", "double-click StaticText2"} << 4;
    QTest::newRow("double-click elsewhere") << QStringList{"double-click StaticText6"} << 0;
    QTest::newRow("press elsewhere, release on the link")
        << QStringList{"press StaticText6", "release StaticText2"} << 0;
}

void TestAbout::everyClickOnTheLinkCounts()
{
    QFETCH(QStringList, steps);
    QFETCH(int, opened);

    About *window = About::DefaultInstance();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Events go to the QWindow at window coordinates, so Qt picks the receiving widget from the
    // point, as it does for a real pointer.
    QWindow *handle = window->windowHandle();
    for (const QString &step : steps) {
        // The last word names the label and everything before it is the action: "double-click
        // StaticText2" gives "double-click" and "StaticText2".
        const QString action = step.section(QLatin1Char(' '), 0, -2);
        auto *label = window->findChild<QLabel *>(step.section(QLatin1Char(' '), -1));
        QVERIFY(label);
        // The label's centre, in window coordinates.
        const QPoint at = label->mapTo(window, label->rect().center());
        if (action == QLatin1String("click"))
            QTest::mouseClick(handle, Qt::LeftButton, {}, at);
        else if (action == QLatin1String("double-click"))
            QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
        else if (action == QLatin1String("press"))
            QTest::mousePress(handle, Qt::LeftButton, {}, at);
        else
            QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
    }

    QCOMPARE(m_desktop->urls, QStringList(opened, About::ProductPageURL()));
    QVERIFY(window->isVisible());
}

void TestAbout::oneWindowAtATime()
{
    // An App is needed for its About menu action.
    App app;
    // One note for each of the three mAbout_Action calls below.
    expectRaiseNotes(3);
    QCOMPARE(About::DefaultInstance(), About::DefaultInstance());

    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    QVERIFY(app.mAbout_Action());
    QVERIFY(app.mAbout_Action());
    QCOMPARE(aboutWindows().size(), 1);
    // A QPointer turns null when its window is deleted, which the QTRY below waits for.
    QPointer<About> first = aboutWindows().first();
    QVERIFY(first->isVisible());
    QCOMPARE(first->stVersion()->text(), QStringLiteral("Version: 1.0"));

    // Closing discards the window; the next choice makes a new one that
    // reads the version again, even before the old one is deleted.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1"));
    QVERIFY(first->close());
    QVERIFY(app.mAbout_Action());
    QVERIFY(About::DefaultInstance() != first.data());
    QCOMPARE(About::DefaultInstance()->stVersion()->text(), QStringLiteral("Version: 1.1"));
    // The old window is deleted later, so this waits for the event loop.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(aboutWindows().size(), 1);
    QVERIFY(aboutWindows().first()->isVisible());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
