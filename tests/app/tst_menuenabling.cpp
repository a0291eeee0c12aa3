/*
 * Checks which MenuBar1 entries are enabled for the window in front and its focused control. The
 * edit items follow the focused text control's undo history, selection, text, read-only state and
 * the clipboard, while mOpenData and mSaveData follow the chart (Main) windows. openInFront opens
 * each kind of window in front, and enabledEntries is compared, sorted, with alwaysEnabled plus a
 * row's extra names. init gives each test a temporary data home, a RecordingDesktop and the menus
 * from StartWithMenus; cleanup resets program state before dropping them. Further tests cover
 * shortcuts of disabled items, updates after each change, and a pressed menu bar standing in for
 * the active window.
 */
#include "About.h"
#include "App.h"
#include "Main.h"
#include "MenuBar1.h"
#include "Message.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Enabled whatever window is in front: the menus, the application's items
// and Quit.
const QStringList alwaysEnabled = {"FileMenu", "NewTavrin", "mSettings", "mYahoo", "FileQuit",
                                   "EditMenu", "mHelp",     "mAppData",  "mProgramFolder", "mAbout"};

// The order fixes the spy indexes in disabledShortcutsDoNotAct, which finds a spy with indexOf.
const QStringList editItems = {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};

MenuBar1 *menus()
{
    return MenuBar1::DefaultInstance();
}

QAction *item(const QString &name)
{
    // Entries are found by object name.
    return menus()->findEntry(name);
}

// Every entry but the separators that is enabled now, sorted.
QStringList enabledEntries()
{
    QStringList enabled;
    for (QMenu *menu : menus()->menus()) {
        // Each menu counts by its own menuAction under the menu's object name, which is how
        // "FileMenu" and "EditMenu" appear.
        if (menu->menuAction()->isEnabled())
            enabled << menu->objectName();
        for (QAction *entry : menu->actions()) {
            if (!entry->isSeparator() && entry->isEnabled())
                enabled << entry->objectName();
        }
    }
    // Sorting makes the comparison independent of menu order.
    enabled.sort();
    return enabled;
}

QStringList expectedEntries(const QString &beyondTheAlwaysEnabled)
{
    // SkipEmptyParts makes "" add nothing, so expectedEntries("") is alwaysEnabled alone, sorted.
    QStringList expected = alwaysEnabled + beyondTheAlwaysEnabled.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    expected.sort();
    return expected;
}

void activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    // A failing QVERIFY here leaves only this helper, so callers check QTest::currentTestFailed
    // afterwards.
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void setClipboard(const QString &text)
{
    // An empty text clears the clipboard rather than putting "" on it.
    if (text.isEmpty())
        QApplication::clipboard()->clear();
    else
        QApplication::clipboard()->setText(text);
}

// A window as the program opens it, in front, and the control of it named
// by control: "field", "plain area", "rich area", "button" or "" for none.
// A "plain window" is a window of no kind of the program's.
struct Opened
{
    QWidget *window = nullptr;
    // Null for About, which has no control to focus.
    QWidget *control = nullptr;
};

Opened openInFront(const QString &kind, const QString &control)
{
    Opened opened;
    if (kind == QLatin1String("chart")) {
        auto *window = new Main();
        // Any control but "button" gives the symbol field.
        opened = {window, control == QLatin1String("button") ? static_cast<QWidget *>(window->pbGraph())
                                                             : window->efSymbol()};
    } else if (kind == QLatin1String("Settings")) {
        // Opened through the app's Settings choice, and always focused on efN whatever control
        // asks for.
        App::instance()->mSettings_Action();
        opened = {Settings::DefaultInstance(), Settings::DefaultInstance()->efN()};
    } else if (kind == QLatin1String("About")) {
        App::instance()->mAbout_Action();
        opened = {About::DefaultInstance(), nullptr};
    } else if (kind == QLatin1String("Message")) {
        auto *window = new Message();
        window->URL = QStringLiteral("http://www.tavrin.example/n");
        opened = {window, control == QLatin1String("button") ? static_cast<QWidget *>(window->pbGo())
                                                             : window->efMessage()};
    } else {
        // A bare QWidget of none of the program's window classes. Any control name not listed
        // below, "button" and "" included, gives a push button.
        auto *window = new QWidget();
        window->setObjectName(QStringLiteral("plain window"));
        auto *layout = new QVBoxLayout(window);
        if (control == QLatin1String("field"))
            opened.control = new QLineEdit();
        else if (control == QLatin1String("plain area"))
            opened.control = new QPlainTextEdit();
        else if (control == QLatin1String("rich area"))
            opened.control = new QTextEdit();
        else
            opened.control = new QPushButton(QStringLiteral("Button"));
        // The layout reparents the control into the window.
        layout->addWidget(opened.control);
        opened.window = window;
    }
    activate(opened.window);
    // Focus is set after the window is active.
    if (opened.control)
        opened.control->setFocus();
    return opened;
}

void setText(QWidget *control, const QString &text)
{
    // Widgets other than the three text kinds are left alone.
    if (auto *field = qobject_cast<QLineEdit *>(control))
        field->setText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        plain->setPlainText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(control))
        rich->setPlainText(text);
}

void setReadOnly(QWidget *control, bool readOnly)
{
    if (auto *field = qobject_cast<QLineEdit *>(control))
        field->setReadOnly(readOnly);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        plain->setReadOnly(readOnly);
    else if (auto *rich = qobject_cast<QTextEdit *>(control))
        rich->setReadOnly(readOnly);
}

void select(QWidget *control, int start, int length)
{
    if (auto *field = qobject_cast<QLineEdit *>(control)) {
        field->setSelection(start, length);
        return;
    }
    auto *plain = qobject_cast<QPlainTextEdit *>(control);
    auto *rich = qobject_cast<QTextEdit *>(control);
    // Only a line edit, plain area or rich area is expected here.
    QTextCursor cursor = plain ? plain->textCursor() : rich->textCursor();
    cursor.setPosition(start);
    // The anchor stays at start, so start + length ends a selection of length characters.
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    if (plain)
        plain->setTextCursor(cursor);
    else
        rich->setTextCursor(cursor);
}

} // namespace

class TestMenuEnabling : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<RecordingDesktop> m_desktop;

private slots:
    void initTestCase()
    {
        KeepRequestsLocal();
    }

    void init()
    {
        m_home = std::make_unique<TempDataHome>();
        m_desktop = std::make_unique<RecordingDesktop>();
        // Each test starts from freshly started menus over its own data home.
        QVERIFY(StartWithMenus(*m_home));
    }

    void cleanup()
    {
        // Program state is reset while the data home and desktop it may use still exist.
        ResetProgramState();
        m_desktop.reset();
        m_home.reset();
    }

    void enabledItems_data()
    {
        QTest::addColumn<QString>("window");   // the active one
        QTest::addColumn<QString>("control");  // the focused one
        QTest::addColumn<QString>("text");     // set by the program: nothing to undo
        QTest::addColumn<QString>("typed");    // typed after it: something to undo
        QTest::addColumn<int>("selectionStart");
        // Rows here use start 0. With length 0 no selection is made, so the caret stays where
        // typing left it.
        QTest::addColumn<int>("selectionLength"); // 0: the caret after the text
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("clipboard"); // "": empty
        QTest::addColumn<QString>("enabled");   // beyond those always enabled

        QTest::newRow("chart window, symbol as opened") << "chart" << "field" << "AAPL" << "" << 0 << 0 << false
                                                        << "clip" << "mOpenData mSaveData EditPaste EditSelectAll";
        // "AAPL" plus typed "X" gives "AAPLX", and selecting "AA" with the clipboard full enables
        // every edit item.
        QTest::newRow("chart window, typed and selected")
            << "chart" << "field" << "AAPL" << "X" << 0 << 2 << false << "clip"
            << "mOpenData mSaveData EditUndo EditCut EditCopy EditPaste EditClear EditSelectAll";
        QTest::newRow("chart window, empty symbol and clipboard")
            << "chart" << "field" << "" << "" << 0 << 0 << false << "" << "mOpenData mSaveData";
        // With the Graph button focused, no edit item is enabled even with text on the clipboard.
        QTest::newRow("chart window, Graph focused") << "chart" << "button" << "" << "" << 0 << 0 << false << "clip"
                                                     << "mOpenData mSaveData";
        // Text set by the program leaves nothing to undo, so EditUndo stays off.
        QTest::newRow("Settings, N selected") << "Settings" << "field" << "30" << "" << 0 << 2 << false << "45"
                                              << "EditCut EditCopy EditPaste EditClear EditSelectAll";
        QTest::newRow("About") << "About" << "" << "" << "" << 0 << 0 << false << "clip" << "";
        QTest::newRow("Message, text selected") << "Message" << "plain area" << "hello world" << "" << 0 << 5 << false
                                                << "" << "EditCut EditCopy EditClear EditSelectAll";
        // Typed text with no selection allows undo, paste and select all, but not cut, copy or
        // clear.
        QTest::newRow("Message, typed") << "Message" << "plain area" << "hello" << " x" << 0 << 0 << false << "clip"
                                        << "EditUndo EditPaste EditSelectAll";
        // Read-only allows only copy and select all, even with a selection and a full clipboard.
        QTest::newRow("read-only field, selected") << "plain window" << "field" << "hello" << "" << 0 << 5 << true
                                                   << "clip" << "EditCopy EditSelectAll";
        QTest::newRow("rich area, typed and selected") << "plain window" << "rich area" << "hello" << "!" << 0 << 2
                                                       << false << ""
                                                       << "EditUndo EditCut EditCopy EditClear EditSelectAll";
        QTest::newRow("read-only plain area") << "plain window" << "plain area" << "hello" << "" << 0 << 0 << true
                                              << "clip" << "EditSelectAll";
        QTest::newRow("plain window, no text control") << "plain window" << "button" << "" << "" << 0 << 0 << false
                                                       << "clip" << "";
    }
    void enabledItems()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(bool, readOnly);
        QFETCH(QString, clipboard);
        QFETCH(QString, enabled);

        // A chart window stands behind every other kind.
        if (window != QLatin1String("chart"))
            (new Main())->show();
        const Opened opened = openInFront(window, control);
        // openInFront's QVERIFY only left the helper, so the test stops here.
        if (QTest::currentTestFailed())
            return;
        // Button rows and About get no text setup.
        if (opened.control && control != QLatin1String("button")) {
            setText(opened.control, text);
            setReadOnly(opened.control, readOnly);
            // Typing after setText makes only the typed part undoable; an empty typed text sends
            // no keys.
            QTest::keyClicks(opened.control, typed);
            if (selectionLength > 0)
                select(opened.control, selectionStart, selectionLength);
        }
        setClipboard(clipboard);
        // For About the expected focus widget is null.
        QCOMPARE(QApplication::focusWidget(), opened.control);

        QCOMPARE(enabledEntries(), expectedEntries(enabled));
    }

    // A disabled item's shortcut reaches nothing; the same key, once the item
    // is enabled, chooses it, so the key does get to the shortcut.
    void disabledShortcutsDoNotAct_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("item");
        // A focused text control takes these keys itself.
        QTest::newRow("About, Select All") << "About" << "" << QKeySequence(Qt::CTRL | Qt::Key_A) << "EditSelectAll";
        QTest::newRow("About, Paste") << "About" << "" << QKeySequence(Qt::CTRL | Qt::Key_V) << "EditPaste";
        QTest::newRow("chart window, Graph focused, Copy") << "chart" << "button" << QKeySequence(Qt::CTRL | Qt::Key_C)
                                                           << "EditCopy";
        QTest::newRow("chart window, Graph focused, Undo") << "chart" << "button" << QKeySequence(Qt::CTRL | Qt::Key_Z)
                                                           << "EditUndo";
        QTest::newRow("Message, Go focused, Cut") << "Message" << "button" << QKeySequence(Qt::CTRL | Qt::Key_X)
                                                  << "EditCut";
    }
    void disabledShortcutsDoNotAct()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QKeySequence, key);
        QFETCH(QString, item);
        const Opened opened = openInFront(window, control);
        if (QTest::currentTestFailed())
            return;
        setClipboard(QStringLiteral("clip"));
        // With no control, the key goes to the window itself.
        QWidget *target = opened.control ? opened.control : opened.window;
        QList<std::shared_ptr<QSignalSpy>> chosen;
        // All six edit items are watched, so a key that fires the wrong item also fails.
        for (const QString &name : editItems)
            chosen << std::make_shared<QSignalSpy>(::item(name), &QAction::triggered);
        QTest::keySequence(target, key);
        for (const auto &spy : chosen)
            QCOMPARE(spy->count(), 0);
        // An unchanged clipboard shows nothing was cut or copied either.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
        QAction *action = ::item(item);
        QVERIFY(!action->isEnabled());

        // Once the item is enabled by hand, the same key fires it exactly once, proving the key
        // reaches the shortcut.
        action->setEnabled(true);
        QTest::keySequence(target, key);
        QCOMPARE(chosen.at(editItems.indexOf(item))->count(), 1);
    }

    // Each change updates the items at once, with no menu open.
    void enablingFollowsEachChange()
    {
        auto *chart = new Main();
        activate(chart);
        QLineEdit *symbol = chart->efSymbol();
        symbol->setFocus();
        setClipboard(QString());
        // A new chart's symbol already holds text ("AAPL", as the last test copies), so select all
        // is on while paste, with the clipboard empty, is off.
        QCOMPARE(enabledEntries(), expectedEntries("mOpenData mSaveData EditSelectAll"));

        // Selecting two characters enables copy and cut, and deselecting turns copy off again.
        symbol->setSelection(0, 2);
        QVERIFY(item("EditCopy")->isEnabled());
        QVERIFY(item("EditCut")->isEnabled());
        symbol->deselect();
        QVERIFY(!item("EditCopy")->isEnabled());

        setClipboard(QStringLiteral("MSFT"));
        QVERIFY(item("EditPaste")->isEnabled());
        QTest::keyClicks(symbol, QStringLiteral("X"));
        QVERIFY(item("EditUndo")->isEnabled());
        symbol->undo();
        // Undoing back to the state as opened leaves nothing to undo.
        QVERIFY(!item("EditUndo")->isEnabled());

        symbol->setReadOnly(true);
        // Read-only turns paste off although the clipboard holds "MSFT".
        QVERIFY(!item("EditPaste")->isEnabled());
        symbol->setReadOnly(false);
        QVERIFY(item("EditPaste")->isEnabled());

        symbol->clear();
        // An empty field has nothing to select.
        QVERIFY(!item("EditSelectAll")->isEnabled());

        chart->pbGraph()->setFocus();
        QCOMPARE(enabledEntries(), expectedEntries("mOpenData mSaveData"));

        // Another window in front, then the chart window again, then gone.
        auto *other = new QWidget();
        other->setObjectName(QStringLiteral("plain window"));
        activate(other);
        // With a plain window in front, only the always-enabled entries remain.
        QCOMPARE(enabledEntries(), expectedEntries(""));
        activate(chart);
        QVERIFY(item("mOpenData")->isEnabled());
        QVERIFY(item("mSaveData")->isEnabled());
        // Another chart window binds the same items; closing one of the two
        // leaves them to the other.
        auto *later = new Main();
        // A new chart that is not yet in front leaves the items on for the chart in front.
        QVERIFY(item("mOpenData")->isEnabled());
        activate(later);
        QVERIFY(item("mOpenData")->isEnabled());
        // Deleting the active chart hands the items to the one left.
        delete chart;
        QVERIFY(item("mOpenData")->isEnabled());
        delete later;
        // After the last chart goes, the items turn off; QTRY waits for the update to arrive
        // through the event loop.
        QTRY_VERIFY(!item("mOpenData")->isEnabled());
        QVERIFY(!item("mSaveData")->isEnabled());
    }

    // Where nothing makes a window active (an X display without a window
    // manager), the window whose menu bar is pressed takes the choice.
    void aPressedBarStandsInForTheActiveWindow()
    {
        auto *chart = new Main();
        activate(chart);
        chart->efSymbol()->setFocus();
        chart->efSymbol()->selectAll();
        setClipboard(QString());
        // Clearing the active window stands in for a display where nothing becomes active, and
        // then only the always-enabled entries stay.
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!QApplication::activeWindow());
        QCOMPARE(enabledEntries(), expectedEntries(""));

        QMenuBar *bar = chart->menuBar();
        // The press lands on the first menu's title and opens its popup.
        QTest::mousePress(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().constFirst()).center());
        // The pressed chart now counts as in front: the fully selected symbol enables copy, cut,
        // clear and select all, while the empty clipboard keeps paste off.
        QCOMPARE(enabledEntries(),
                 expectedEntries("mOpenData mSaveData EditCopy EditCut EditClear EditSelectAll"));
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();

        item("mOpenData")->trigger();
        // The open choice reaches the desktop as exactly one "open-dialog:" event; on failure all
        // events are printed.
        QVERIFY2(m_desktop->events.filter(QStringLiteral("open-dialog:")).size() == 1,
                 qPrintable(m_desktop->events.join(QLatin1Char(';'))));
        item("EditCopy")->trigger();
        // Copy takes the selected symbol text.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("AAPL"));
    }
};

QTEST_MAIN(TestMenuEnabling)
#include "tst_menuenabling.moc"
