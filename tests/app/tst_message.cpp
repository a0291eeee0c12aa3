/*
 * Checks the Message window: its initial state and centred placement, how its text area and Go!
 * button follow the content size, which links Go! opens through a RecordingDesktop, and the Cut,
 * Copy and Paste items it adds to a contextual menu. desktop() creates the recorder only when a
 * test asks for it. cleanup deletes the Message top-level windows, drops the recorder and clears
 * the clipboard, so each test starts from the same state. The contextual menu is tested both by
 * calling its build and action methods directly and by sending a real context menu event to the
 * text area's viewport.
 */
#include "Message.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

class TestMessage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void designAndPlacement();
    void controlsFollowTheEdges_data();
    void controlsFollowTheEdges();
    void goOpensOnlyWebLinks_data();
    void goOpensOnlyWebLinks();
    void goOpensTheLinkEachTime();
    void contextualMenuItems();
    void contextualMenuAction_data();
    void contextualMenuAction();
    void rightClickOnTheTextAreaActs();

private:
    RecordingDesktop *m_desktop = nullptr;
    std::unique_ptr<RecordingDesktop> m_desktopOwner;

    // Created on first use and kept until cleanup, so only tests that call this record desktop
    // requests.
    RecordingDesktop &desktop()
    {
        if (!m_desktopOwner)
            m_desktopOwner = std::make_unique<RecordingDesktop>();
        return *m_desktopOwner;
    }
};

void TestMessage::cleanup()
{
    // Collected first: a window takes its own top-level children (menu popups)
    // with it, which the list of top-level widgets still holds.
    QList<Message *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Message *>(widget))
            windows << window;
    }
    qDeleteAll(windows);
    m_desktopOwner.reset();
    // Keeps clipboard contents from carrying into the next test that compares it.
    QApplication::clipboard()->clear();
}

void TestMessage::designAndPlacement()
{
    auto *window = new Message();
    // Constructed hidden, with an empty link and an empty, editable area.
    QVERIFY(!window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Message"));
    QVERIFY(window->URL.isEmpty());
    QVERIFY(window->efMessage()->toPlainText().isEmpty());
    QVERIFY(!window->efMessage()->isReadOnly());
    QCOMPARE(window->pbGo()->text(), QStringLiteral("Go!"));
    QVERIFY(window->pbGo()->font().bold());

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The content below the menu bar.
    QWidget *content = window->efMessage()->parentWidget();
    QCOMPARE(content->size(), QSize(388, 231));
    QCOMPARE(content->minimumSize(), QSize(200, 100));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Within the width of a window frame.
    QVERIFY(qAbs(window->geometry().center().x() - screen.center().x()) <= 3);
    QVERIFY(qAbs(window->geometry().center().y() - screen.center().y()) <= 3);
}

void TestMessage::controlsFollowTheEdges_data()
{
    QTest::addColumn<QSize>("contentSize");
    QTest::addColumn<QRect>("textArea");
    QTest::addColumn<QRect>("button");

    // The text area keeps 20-pixel margins, taking the width minus 40 and the height minus 75; the
    // button stays at x 154 and 38 above the bottom, so 231 gives 193 and 400 gives 362.
    QTest::newRow("design size") << QSize(388, 231) << QRect(20, 20, 348, 156) << QRect(154, 193, 80, 22);
    QTest::newRow("larger") << QSize(600, 400) << QRect(20, 20, 560, 325) << QRect(154, 362, 80, 22);
    // The button keeps its left, so it reaches past the right edge here.
    QTest::newRow("minimum") << QSize(200, 100) << QRect(20, 20, 160, 25) << QRect(154, 62, 80, 22);
    // The content cannot go below its 200 by 100 minimum, so 50 by 50 gives the minimum row's
    // geometry.
    QTest::newRow("below the minimum") << QSize(50, 50) << QRect(20, 20, 160, 25) << QRect(154, 62, 80, 22);
}

void TestMessage::controlsFollowTheEdges()
{
    QFETCH(QSize, contentSize);
    QFETCH(QRect, textArea);
    QFETCH(QRect, button);

    auto *window = new Message();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The menu bar stands above the content.
    window->resize(contentSize + QSize(0, window->efMessage()->parentWidget()->y()));
    // Waits for the layout to apply after the resize.
    QTRY_COMPARE(window->efMessage()->geometry(), textArea);
    QCOMPARE(window->pbGo()->geometry(), button);
}

void TestMessage::goOpensOnlyWebLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");

    QTest::newRow("http") << "http://www.tavrin.example/news/3" << true;
    QTest::newRow("https with query") << "https://www.tavrin.example/get?v=2&x=1" << true;
    // The scheme check ignores letter case.
    QTest::newRow("scheme in capitals") << "HTTP://www.tavrin.example/" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("custom scheme") << "tavrin-update://install" << false;
    QTest::newRow("ftp") << "ftp://www.tavrin.example/x" << false;
    QTest::newRow("no scheme") << "www.tavrin.example/news" << false;
    // An http link without a host is refused.
    QTest::newRow("http without host") << "http:///etc/passwd" << false;
    QTest::newRow("relative path") << "/downloads/x" << false;
}

void TestMessage::goOpensOnlyWebLinks()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);

    RecordingDesktop &recorder = desktop();
    auto *window = new Message();
    window->URL = link;
    window->show();
    QTest::mouseClick(window->pbGo(), Qt::LeftButton);

    // Only accepted links reach urls, and no row shows an alert.
    QCOMPARE(recorder.urls, opened ? QStringList{link} : QStringList{});
    QVERIFY(recorder.alerts.isEmpty());
}

void TestMessage::goOpensTheLinkEachTime()
{
    RecordingDesktop &recorder = desktop();
    auto *window = new Message();
    window->URL = QStringLiteral("http://www.tavrin.example/n");
    window->efMessage()->setPlainText(QStringLiteral("Notice text"));
    window->show();
    QTest::mouseClick(window->pbGo(), Qt::LeftButton);
    QTest::mouseClick(window->pbGo(), Qt::LeftButton);
    QTest::mouseClick(window->pbGo(), Qt::LeftButton);

    // Each of three clicks opens the link again; the window stays open and its text unchanged.
    QCOMPARE(recorder.urls, QStringList(3, window->URL));
    QVERIFY(window->isVisible());
    QCOMPARE(window->efMessage()->toPlainText(), QStringLiteral("Notice text"));
}

void TestMessage::contextualMenuItems()
{
    Message window;
    QMenu base;
    base.addAction(QStringLiteral("Earlier"));
    // Returns true and appends Cut, Copy and Paste after items already in the menu.
    QVERIFY(window.Event_ConstructContextualMenu(&base, 5, 7));

    QStringList captions;
    for (QAction *action : base.actions())
        captions << action->text();
    QCOMPARE(captions, (QStringList{"Earlier", "Cut", "Copy", "Paste"}));
}

void TestMessage::contextualMenuAction_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboardAfter");

    // The area holds "Hello notice world"; the clipboard holds "clip".
    QTest::newRow("cut selection") << "Cut" << 6 << 13 << "Hello world" << "notice ";
    QTest::newRow("copy selection") << "Copy" << 6 << 12 << "Hello notice world" << "notice";
    QTest::newRow("paste over selection") << "Paste" << 6 << 12 << "Hello clip world" << "clip";
    QTest::newRow("paste at caret") << "Paste" << 0 << 0 << "clipHello notice world" << "clip";
    QTest::newRow("cut nothing selected") << "Cut" << 5 << 5 << "Hello notice world" << "clip";
    // An unhandled caption still returns true yet leaves the text and clipboard alone.
    QTest::newRow("other caption") << "Select All" << 6 << 12 << "Hello notice world" << "clip";
}

void TestMessage::contextualMenuAction()
{
    QFETCH(QString, caption);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(QString, text);
    QFETCH(QString, clipboardAfter);

    Message window;
    QPlainTextEdit *area = window.efMessage();
    area->setPlainText(QStringLiteral("Hello notice world"));
    QTextCursor cursor = area->textCursor();
    cursor.setPosition(selectionStart);
    cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
    area->setTextCursor(cursor);
    QApplication::clipboard()->setText(QStringLiteral("clip"));

    // The action is picked by the item's caption alone.
    QAction item(caption);
    QVERIFY(window.efMessage_ContextualMenuAction(area, &item));
    QCOMPARE(area->toPlainText(), text);
    QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
}

void TestMessage::rightClickOnTheTextAreaActs()
{
    auto *window = new Message();
    window->efMessage()->setPlainText(QStringLiteral("Go and see"));
    window->efMessage()->selectAll();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // Chooses "Copy" (the second item) from the menu once it is up.
    QStringList shown;
    // The timer fires while the popup is open; the first Down highlights Cut, the second Copy, and
    // Return chooses it.
    QTimer::singleShot(0, this, [&shown] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            shown << action->text();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // On the offscreen platform these two warnings come when the popup opens and are marked as
    // expected.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support grabbing the keyboard");
    }
    QWidget *viewport = window->efMessage()->viewport();
    // A mouse-reason event at 10,10 in the viewport, with the matching global position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), viewport->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(viewport, &event);

    QCOMPARE(shown, (QStringList{"Cut", "Copy", "Paste"}));
    // Copy put the whole selected text on the clipboard and left the text as it was.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Go and see"));
    QCOMPARE(window->efMessage()->toPlainText(), QStringLiteral("Go and see"));
}

QTEST_MAIN(TestMessage)
#include "tst_message.moc"
