/*
 * Checks the shared menu bar that every chart window (Main) and the Settings, About and Message
 * windows show, driving it through MenuBar1's choose and findEntry and, for the other windows, by
 * mouse clicks on the window's own bar. The bar table lists each expected entry with its parent
 * menu, caption, shortcut and the Main accessor that must return it, and the data-driven tests
 * walk it row by row. init starts the program with a fresh temporary data home and a
 * RecordingDesktop; tests fill its openAnswers and saveAnswers and read its events. cleanup resets
 * program state before releasing both. Helpers in the anonymous namespace find chart windows,
 * activate windows, open the other windows and select or read their text.
 */
#include "About.h"
#include "App.h"
#include "Code.h"
#include "DbConnection.h"
#include "FileTypes.h"
#include "Main.h"
#include "MenuBar1.h"
#include "Message.h"
#include "ServiceHosts.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// One expected bar entry; a row with a null menu is itself a menu on the bar, and the rows naming
// it in menu are its items, in table order.
struct EntryRow
{
    // Object name of the action, also used as the tag of its data row.
    const char *name;
    const char *menu; // null: a menu on the bar
    const char *caption; // null: a separator
    // Empty for every entry without a key, and compared exactly with the action's shortcut.
    QKeySequence shortcut;
    // Main getter that must hand back this very QAction, called through a pointer to member in
    // barOfTwoWindows.
    QAction *(Main::*accessor)() const;
};

// The bar, top to bottom in each menu. Qt::CTRL is the command key on a Mac.
const EntryRow bar[] = {
    {"FileMenu", nullptr, "&File", {}, &Main::FileMenu},
    {"NewTavrin", "FileMenu", "Make New Tavrin Window", {}, &Main::NewTavrin},
    {"UntitledSeparator", "FileMenu", nullptr, {}, &Main::UntitledSeparator},
    {"mOpenData", "FileMenu", "Open Data File...", {}, &Main::mOpenData},
    {"mSaveData", "FileMenu", "Save Data...", {}, &Main::mSaveData},
    {"UntitledSeparator1", "FileMenu", nullptr, {}, &Main::UntitledSeparator1},
    {"mSettings", "FileMenu", "Settings...", {}, &Main::mSettings},
    {"UntitledSeparator2", "FileMenu", nullptr, {}, &Main::UntitledSeparator2},
    {"mYahoo", "FileMenu", "Go to Yahoo Finance", {}, &Main::mYahoo},
    {"UntitledSeparator0", "FileMenu", nullptr, {}, &Main::UntitledSeparator0},
    {"FileQuit", "FileMenu", "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), &Main::FileQuit},
    {"EditMenu", nullptr, "&Edit", {}, &Main::EditMenu},
    {"EditUndo", "EditMenu", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), &Main::EditUndo},
    {"UntitledMenu1", "EditMenu", nullptr, {}, &Main::UntitledMenu1},
    {"EditCut", "EditMenu", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), &Main::EditCut},
    {"EditCopy", "EditMenu", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), &Main::EditCopy},
    {"EditPaste", "EditMenu", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), &Main::EditPaste},
    {"EditClear", "EditMenu", "&Delete", {}, &Main::EditClear},
    {"UntitledMenu0", "EditMenu", nullptr, {}, &Main::UntitledMenu0},
    {"EditSelectAll", "EditMenu", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A), &Main::EditSelectAll},
    {"mHelp", nullptr, "Help", {}, &Main::mHelp},
    {"mAppData", "mHelp", "Open App Data Folder", {}, &Main::mAppData},
    {"mProgramFolder", "mHelp", "Open Program Folder", {}, &Main::mProgramFolder},
    {"mHelpSep1", "mHelp", nullptr, {}, &Main::mHelpSep1},
    {"mAbout", "mHelp", "About", {}, &Main::mAbout},
};

// Collects only visible top-level Main windows, so a hidden or closed chart window drops out of
// the count at once.
QList<Main *> chartWindows()
{
    QList<Main *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Main *>(widget); window && window->isVisible())
            windows << window;
    }
    return windows;
}

// Fails the running test if the window does not become active within qWaitForWindowActive's
// default wait; commands act on the active window, so tests call this before choosing.
void activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Returns the first action with that object name, or nullptr when none matches.
QAction *actionNamed(const QList<QAction *> &actions, const QString &name)
{
    const auto found = std::find_if(actions.cbegin(), actions.cend(),
                                    [&name](QAction *action) { return action->objectName() == name; });
    return found == actions.cend() ? nullptr : *found;
}

// One of the windows besides the chart window, opened as the program opens
// it, with its content area below the bar and its text control (if any).
struct OtherWindow
{
    QWidget *window = nullptr;
    QWidget *content = nullptr;
    // Null for About, which has no editable text here.
    QWidget *text = nullptr;
};

// Settings and About come up through the application's own commands and their default instances;
// any other kind, not only Message, builds a fresh Message with a link and the text hello world
// and shows it.
OtherWindow openOtherWindow(const QString &kind)
{
    if (kind == QLatin1String("Settings")) {
        App::instance()->mSettings_Action();
        Settings *window = Settings::DefaultInstance();
        // The Settings field efN serves as the text control, and its parent as the content area.
        return {window, window->efN()->parentWidget(), window->efN()};
    }
    if (kind == QLatin1String("About")) {
        App::instance()->mAbout_Action();
        About *window = About::DefaultInstance();
        return {window, window->StaticText2()->parentWidget(), nullptr};
    }
    auto *window = new Message();
    window->URL = QStringLiteral("http://www.tavrin.example/n");
    window->efMessage()->setPlainText(QStringLiteral("hello world"));
    window->show();
    return {window, window->efMessage()->parentWidget(), window->efMessage()};
}

// Selects length characters with the anchor at start; a control that is neither a QLineEdit nor a
// QPlainTextEdit is left as it is.
void selectText(QWidget *control, int start, int length)
{
    if (auto *field = qobject_cast<QLineEdit *>(control)) {
        field->setSelection(start, length);
    } else if (auto *area = qobject_cast<QPlainTextEdit *>(control)) {
        QTextCursor cursor = area->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        area->setTextCursor(cursor);
    }
}

// Callers pass only a QLineEdit or a QPlainTextEdit, because anything else falls through to the
// plain text cast.
QString textOf(QWidget *control)
{
    if (auto *field = qobject_cast<QLineEdit *>(control))
        return field->text();
    return qobject_cast<QPlainTextEdit *>(control)->toPlainText();
}

// Chooses an item with the mouse from the window's own menu bar.
void chooseFromWindowBar(QWidget *window, const QString &menuName, const QString &itemName)
{
    auto *bar = window->findChild<QMenuBar *>();
    QVERIFY2(bar, "the window has no menu bar");
    QAction *menuEntry = actionNamed(bar->actions(), menuName);
    QVERIFY(menuEntry && menuEntry->menu());
    // Clicks the centre of the menu's title on the bar to open its popup.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuEntry).center());
    QMenu *menu = menuEntry->menu();
    // Polls, because the popup appears through the event loop.
    QTRY_VERIFY(menu->isVisible());
    QAction *item = actionNamed(menu->actions(), itemName);
    QVERIFY(item);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    // Confirms the click chose an item rather than leaving the menu open.
    QVERIFY(!menu->isVisible());
}

} // namespace

// Each test runs on a freshly started program; windows made with new are left for cleanup to
// remove.
class TestMenus : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDataHome> m_home;
    // Holds the desktop events the tests read and the queued open and save answers they fill;
    // remade for each test.
    std::unique_ptr<RecordingDesktop> m_desktop;

    // Shared bar object; barOfTwoWindows checks that DefaultInstance keeps returning the same one.
    MenuBar1 *menus() { return MenuBar1::DefaultInstance(); }

private slots:
    void initTestCase()
    {
        // The mYahoo row expects its link on this host, so it is set before any test runs.
        Hosts().financeWeb = QStringLiteral("finance.test");
        KeepRequestsLocal();
    }

    // The start-up steps that matter here: file type, application object and
    // its bindings, folders and database.
    void init()
    {
        // A new temporary home each time, which the applicationCommands rows refer to as <data>.
        m_home = std::make_unique<TempDataHome>();
        m_desktop = std::make_unique<RecordingDesktop>();
        QVERIFY(StartWithMenus(*m_home));
        // Created so Code::fApp names an existing folder; the Open Program Folder row expects its
        // event, and the row without the folder clears fApp instead.
        QVERIFY(QDir().mkpath(m_home->path() + QStringLiteral("/applications")));
        Code::fApp = FileRef::fromAbsolutePath(m_home->path() + QStringLiteral("/applications"));
    }

    void cleanup()
    {
        // Every other window goes too, plain test windows included.
        ResetProgramState();
        // Released in the reverse order of their creation in init, after program state.
        m_desktop.reset();
        m_home.reset();
    }

    void barOfTwoWindows_data()
    {
        QTest::addColumn<int>("row");
        // One data row per table entry, tagged with its name and carrying only its index.
        for (int row = 0; row < int(std::size(bar)); ++row)
            QTest::newRow(bar[row].name) << row;
    }
    void barOfTwoWindows()
    {
        QFETCH(int, row);
        const EntryRow &entry = bar[row];
        const QString name = QString::fromLatin1(entry.name);
        // Its place: the number of entries before it in the same menu (or on the bar).
        int position = 0;
        for (int i = 0; i < row; ++i)
            position += (entry.menu ? bar[i].menu && qstrcmp(bar[i].menu, entry.menu) == 0 : !bar[i].menu);

        auto *first = new Main();
        auto *second = new Main();
        // Separate QMenuBar objects, yet the check on shared below demands the same QAction
        // objects in both.
        QVERIFY(first->menuBar() != second->menuBar());
        QAction *shared = nullptr;
        for (Main *window : {first, second}) {
            QList<QAction *> siblings = window->menuBar()->actions();
            // For an item, descend into its menu on the bar; for a menu, the bar's own actions are
            // the siblings.
            if (entry.menu) {
                const auto menu = std::find_if(siblings.cbegin(), siblings.cend(), [&](QAction *action) {
                    return action->objectName() == QLatin1String(entry.menu);
                });
                QVERIFY(menu != siblings.cend() && (*menu)->menu());
                siblings = (*menu)->menu()->actions();
            }
            // QList::value gives nullptr for a position past the end, which the next check
            // reports.
            QAction *action = siblings.value(position);
            QVERIFY(action);
            QCOMPARE(action->objectName(), name);
            // A null caption means the entry must be a separator, and then its text is not
            // compared.
            QCOMPARE(action->isSeparator(), !entry.caption);
            if (entry.caption)
                QCOMPARE(action->text(), QString::fromUtf8(entry.caption));
            QCOMPARE(action->shortcut(), entry.shortcut);
            // The row's Main accessor must return the very action found by position.
            QCOMPARE((window->*entry.accessor)(), action);
            // From the second window on, the action must be the same object as the first window's.
            if (shared)
                QCOMPARE(action, shared);
            shared = action;
        }
        // findEntry on the shared bar resolves the name to that same action.
        QCOMPARE(menus()->findEntry(name), shared);
        QCOMPARE(MenuBar1::DefaultInstance(), menus());
    }

    // Every bar and menu action of a chart window must be in the table and every table row
    // present; a duplicate name on either side makes the lists differ.
    void barHoldsNoOtherEntries()
    {
        auto *window = new Main();
        QStringList found;
        for (QAction *menu : window->menuBar()->actions()) {
            found << menu->objectName();
            // Each bar action is expected to carry a menu, as each bar row in the table is a menu.
            for (QAction *item : menu->menu()->actions())
                found << item->objectName();
        }
        QStringList expected;
        for (const EntryRow &entry : bar)
            expected << QString::fromLatin1(entry.name);
        // The table lists each menu before its items, so sorting both compares the sets.
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    void applicationCommands_data()
    {
        // Only the mYahoo row expects choose to return true; <data> in the events stands for the
        // temporary home and is replaced in the test.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withApplicationsFolder");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("event"); // "" for none
        QTest::newRow("Open App Data Folder") << "mAppData" << true << false << "folder:<data>/Tavrin/";
        QTest::newRow("Open Program Folder") << "mProgramFolder" << true << false << "folder:<data>/applications/";
        // With Code::fApp cleared, choosing the program folder records nothing.
        QTest::newRow("Open Program Folder, no folder") << "mProgramFolder" << false << false << "";
        QTest::newRow("Go to Yahoo Finance") << "mYahoo" << true << true
                                             << "url:http://finance.test/q/hp?s=SPY+Historical+Prices";
    }
    void applicationCommands()
    {
        QFETCH(QString, name);
        QFETCH(bool, withApplicationsFolder);
        QFETCH(bool, answer);
        QFETCH(QString, event);
        // An empty FileRef stands for no applications folder.
        if (!withApplicationsFolder)
            Code::fApp = FileRef();
        // A chart window in front with another symbol changes nothing.
        auto *window = new Main();
        activate(window);
        window->efSymbol()->setText(QStringLiteral("MSFT"));
        QCOMPARE(menus()->choose(name), answer);
        // For example, <data>/Tavrin/ becomes the temporary home's path followed by /Tavrin/.
        event.replace(QStringLiteral("<data>"), m_home->path());
        // Exactly one recorded event, or none when the template is empty.
        QCOMPARE(m_desktop->events, event.isEmpty() ? QStringList() : QStringList{event});
    }

    void newWindowsAreIndependent()
    {
        Main *first = Main::DefaultInstance();
        first->show();
        // A marker the new windows must not share and that must survive closing another window.
        first->DateArray = {"d1"};
        // Three NewTavrin choices, each returning false, give four visible chart windows counting
        // the first.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(menus()->choose(QStringLiteral("NewTavrin")), false);
        const QList<Main *> windows = chartWindows();
        QCOMPARE(windows.size(), 4);
        for (Main *window : windows) {
            // Every window's bar holds the three menus FileMenu, EditMenu and mHelp.
            QCOMPARE(window->menuBar()->actions().size(), 3);
            if (window != first) {
                QVERIFY(window->DateArray.isEmpty());
                QVERIFY(window->efSymbol() != first->efSymbol());
            }
        }
        QAction *quit = menus()->findEntry(QStringLiteral("FileQuit"));
        // Picks whichever end of the list is not the first window, whatever order topLevelWidgets
        // gave.
        Main *closing = windows.first() == first ? windows.last() : windows.first();
        // Closing one window must leave the shared Quit entry and the first window's bar and data
        // intact.
        closing->close();
        QCOMPARE(chartWindows().size(), 3);
        QCOMPARE(first->DateArray, QStringList{"d1"});
        QCOMPARE(menus()->findEntry(QStringLiteral("FileQuit")), quit);
        QCOMPARE(first->menuBar()->actions().size(), 3);
    }

    void settingsCommandShowsTheWindow()
    {
        // The command returns true and leaves the Settings window visible.
        QCOMPARE(menus()->choose(QStringLiteral("mSettings")), true);
        QVERIFY(Settings::DefaultInstance()->isVisible());
    }

    void dataCommandsGoToTheActiveWindow()
    {
        auto *first = new Main();
        auto *second = new Main();
        first->show();
        // Both windows are shown but second is active, so the open command must pick the active
        // one.
        activate(second);
        const QString input = m_home->path() + QStringLiteral("/in.txt");
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One line of a date and a value separated by a tab.
        file.write("2012-01-03\t10\n");
        file.close();

        // Queued as the answer the open command receives for the file to read.
        m_desktop->openAnswers << input;
        QCOMPARE(menus()->choose(QStringLiteral("mOpenData")), true);
        // Only the active window takes the dates; the other stays empty and one desktop event is
        // recorded.
        QCOMPARE(second->DateArray, QStringList{"2012-01-03"});
        QVERIFY(first->DateArray.isEmpty());
        QCOMPARE(m_desktop->events.size(), 1);

        activate(first);
        first->DateArray = {"d1"};
        first->PriceArray = {5};
        first->FDIArray = {1.5};
        const QString output = m_home->path() + QStringLiteral("/out.txt");
        m_desktop->saveAnswers << output;
        // Now first is active, so the save writes its data.
        QCOMPARE(menus()->choose(QStringLiteral("mSaveData")), true);
        // The input file must come out unchanged.
        QVERIFY(file.open(QIODevice::ReadOnly) && file.readAll() == "2012-01-03\t10\n");
        QFile saved(output);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Date, price and FDI value separated by tabs, the FDI value written with four decimals.
        QCOMPARE(saved.readAll(), QByteArray("d1\t5\t1.5000\n"));
        QCOMPARE(m_desktop->events.size(), 2);
    }

    void dataCommandsNeedAChartWindowInFront()
    {
        new Main();
        auto *other = new QWidget();
        other->setObjectName(QStringLiteral("plain window"));
        activate(other);
        // With a plain widget active and a chart window only created, open, save and a separator
        // all return false and nothing reaches the desktop.
        QCOMPARE(menus()->choose(QStringLiteral("mOpenData")), false);
        QCOMPARE(menus()->choose(QStringLiteral("mSaveData")), false);
        QCOMPARE(menus()->choose(QStringLiteral("UntitledSeparator")), false);
        QVERIFY(m_desktop->events.isEmpty());
    }

    void editCommandsActOnTheFocusedText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("clipboard");
        // Every row starts from "hello world" and the clipboard holding "clip".
        for (const char *kind : {"field", "plain area", "rich area"}) {
            const QByteArray k = kind;
            // Caret at 11, the end; typing ! and undoing must bring back hello world with no
            // selection.
            QTest::newRow(k + " undo") << kind << "EditUndo" << false << 11 << 0 << "!" << "hello world" << ""
                                       << "clip";
            // Cutting 0..6 removes hello and the space and puts them on the clipboard.
            QTest::newRow(k + " cut") << kind << "EditCut" << false << 0 << 6 << "" << "world" << "" << "hello ";
            QTest::newRow(k + " copy") << kind << "EditCopy" << false << 0 << 5 << "" << "hello world" << "hello"
                                       << "hello";
            // Paste replaces the selected hello with clip.
            QTest::newRow(k + " paste") << kind << "EditPaste" << false << 0 << 5 << "" << "clip world" << ""
                                        << "clip";
            QTest::newRow(k + " delete") << kind << "EditClear" << false << 0 << 6 << "" << "world" << ""
                                         << "clip";
            // Delete with nothing selected leaves the text whole.
            QTest::newRow(k + " delete, nothing selected") << kind << "EditClear" << false << 0 << 0 << ""
                                                           << "hello world" << "" << "clip";
            // Select all selects the whole text and leaves the clipboard alone.
            QTest::newRow(k + " select all") << kind << "EditSelectAll" << false << 0 << 0 << ""
                                             << "hello world" << "hello world" << "clip";
            // A read-only editor keeps its text, the selection hello and the clipboard clip for
            // both paste and cut.
            QTest::newRow(k + " paste, read-only") << kind << "EditPaste" << true << 0 << 5 << ""
                                                   << "hello world" << "hello" << "clip";
            QTest::newRow(k + " cut, read-only") << kind << "EditCut" << true << 0 << 5 << "" << "hello world"
                                                 << "hello" << "clip";
        }
    }
    void editCommandsActOnTheFocusedText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, command);
        QFETCH(bool, readOnly);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(QString, clipboard);

        auto *window = new QWidget();
        window->setObjectName(QStringLiteral("plain window"));
        auto *layout = new QVBoxLayout(window);
        QWidget *editor = nullptr;
        // These locals shadow the helper textOf and hide which editor type is in use.
        std::function<QString()> textOf;
        std::function<QString()> selectionOf;
        if (kind == QLatin1String("field")) {
            auto *field = new QLineEdit(QStringLiteral("hello world"));
            field->setSelection(selectionStart, selectionLength);
            // With a zero length the caret is placed explicitly, at 11 for the undo row.
            if (selectionLength == 0)
                field->setCursorPosition(selectionStart);
            field->setReadOnly(readOnly);
            textOf = [field] { return field->text(); };
            selectionOf = [field] { return field->selectedText(); };
            editor = field;
        } else {
            QTextEdit *rich = nullptr;
            QPlainTextEdit *plain = nullptr;
            if (kind == QLatin1String("rich area"))
                editor = rich = new QTextEdit();
            else
                editor = plain = new QPlainTextEdit();
            // Rich and plain areas share the QTextDocument setup, so the cursor is built the same
            // way for both.
            QTextDocument *document = rich ? rich->document() : plain->document();
            document->setPlainText(QStringLiteral("hello world"));
            QTextCursor cursor(document);
            cursor.setPosition(selectionStart);
            cursor.setPosition(selectionStart + selectionLength, QTextCursor::KeepAnchor);
            if (rich) {
                rich->setTextCursor(cursor);
                rich->setReadOnly(readOnly);
                textOf = [rich] { return rich->toPlainText(); };
                selectionOf = [rich] { return rich->textCursor().selectedText(); };
            } else {
                plain->setTextCursor(cursor);
                plain->setReadOnly(readOnly);
                textOf = [plain] { return plain->toPlainText(); };
                selectionOf = [plain] { return plain->textCursor().selectedText(); };
            }
        }
        layout->addWidget(editor);
        // A second focusable field, so the command must follow focus rather than act on any line
        // edit.
        layout->addWidget(new QLineEdit(QStringLiteral("not focused")));
        activate(window);
        editor->setFocus();
        // Confirms the editor holds focus before the command runs.
        QCOMPARE(QApplication::focusWidget(), editor);
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        // Types only for the undo row; an empty string sends no keys.
        QTest::keyClicks(editor, typed);

        // choose returns true for every row, the read-only ones included.
        QCOMPARE(menus()->choose(command), true);
        QCOMPARE(textOf(), text);
        QCOMPARE(selectionOf(), selected);
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
    }

    void otherWindowsShowTheSharedBar_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("contentSize");
        // Design sizes of each window's content area, compared exactly below.
        QTest::newRow("Settings") << "Settings" << QSize(442, 154);
        QTest::newRow("About") << "About" << QSize(428, 260);
        QTest::newRow("Message") << "Message" << QSize(388, 231);
    }
    void otherWindowsShowTheSharedBar()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, contentSize);
        const OtherWindow opened = openOtherWindow(kind);
        activate(opened.window);

        auto *bar = opened.window->findChild<QMenuBar *>();
        QVERIFY2(bar, "the window has no menu bar");
        QVERIFY(bar->isVisible());
        QList<QAction *> shared;
        // The shared bar's menus, in order, as menu actions, which the window's bar must list
        // exactly.
        for (QMenu *menu : menus()->menus())
            shared << menu->menuAction();
        QCOMPARE(bar->actions(), shared);
        // The bar stands above the content, which keeps its design size.
        QCOMPARE(bar->geometry(), QRect(0, 0, opened.window->width(), bar->height()));
        // For Settings, the content sits at y equal to the bar height and measures 442 by 154,
        // making the window 154 plus the bar height tall.
        QCOMPARE(opened.content->geometry(), QRect(QPoint(0, bar->height()), contentSize));
        QCOMPARE(opened.window->size(), contentSize + QSize(0, bar->height()));
    }

    void editItemsOfAnOtherWindowsBar_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        // The Settings field holds "30", the Message text "hello world"; the
        // clipboard holds "45".
        QTest::newRow("Settings, Delete") << "Settings" << "EditClear" << 0 << 1 << "0" << "45";
        // Delete on 0..1 of 30 leaves 0, Paste over 30 gives 45, Delete on 0..6 of the Message
        // text leaves world, and Copy of 0..5 puts hello on the clipboard.
        QTest::newRow("Settings, Paste") << "Settings" << "EditPaste" << 0 << 2 << "45" << "45";
        QTest::newRow("Message, Delete") << "Message" << "EditClear" << 0 << 6 << "world" << "45";
        QTest::newRow("Message, Copy") << "Message" << "EditCopy" << 0 << 5 << "hello world" << "hello";
    }
    void editItemsOfAnOtherWindowsBar()
    {
        QFETCH(QString, kind);
        QFETCH(QString, item);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        // A chart window stands behind, with text of its own.
        auto *chart = new Main();
        chart->show();
        chart->efSymbol()->setText(QStringLiteral("MSFT"));
        const OtherWindow opened = openOtherWindow(kind);
        activate(opened.window);
        // Focus and selection go to the other window's text; the chart's efSymbol must come out
        // unchanged.
        opened.text->setFocus();
        selectText(opened.text, selectionStart, selectionLength);
        QApplication::clipboard()->setText(QStringLiteral("45"));

        // Chosen by mouse from this window's own bar, not through choose.
        chooseFromWindowBar(opened.window, QStringLiteral("EditMenu"), item);
        // A failed check inside chooseFromWindowBar only returns from the helper, so the test
        // stops here itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(textOf(opened.text), text);
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
        QCOMPARE(chart->efSymbol()->text(), QStringLiteral("MSFT"));
    }

    // Quit, by its key in any window or chosen from the menu, closes every
    // window, so the chart windows store their position, then ends the loop.
    void quitClosesTheWindowsThenQuits_data()
    {
        QTest::addColumn<QString>("kind"); // the window in front
        QTest::addColumn<bool>("byKey");   // Ctrl+Q, else the menu choice
        QTest::newRow("key in Settings") << "Settings" << true;
        QTest::newRow("key in About") << "About" << true;
        QTest::newRow("key in Message") << "Message" << true;
        QTest::newRow("menu with Settings open") << "Settings" << false;
    }
    void quitClosesTheWindowsThenQuits()
    {
        QFETCH(QString, kind);
        QFETCH(bool, byKey);
        auto *chart = new Main();
        chart->show();
        // Position values that must reach the Settings table when Quit closes this window.
        chart->setTop(240);
        chart->setLeft(150);
        const OtherWindow opened = openOtherWindow(kind);
        activate(opened.window);
        // Turns null if the other window is deleted while the loop runs.
        QPointer<QWidget> other = opened.window;

        // The loop must end through Quit itself, not because the last window closed.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // Runs once exec has started the loop; the key goes to the focus widget or, when there is
        // none, to the other window.
        QTimer::singleShot(0, this, [this, other, byKey] {
            if (!byKey) {
                menus()->choose(QStringLiteral("FileQuit"));
                return;
            }
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : other.data();
            QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        });
        // Ends the loop with 99 after 60 seconds, so a Quit that never ends it fails the exit code
        // check instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(60000);
        const int exitCode = QCoreApplication::exec();
        watchdog.stop();
        // Restored so later tests get the default again.
        QGuiApplication::setQuitOnLastWindowClosed(true);

        QCOMPARE(exitCode, 0);
        QVERIFY(chartWindows().isEmpty());
        // The other window must be gone or hidden.
        QVERIFY(!other || !other->isVisible());
        // Reads the global database, whose Settings row must hold MainTop 240 and MainLeft 150.
        DbConnection db;
        db.setDatabaseFile(Code::fGlobalDB);
        QVERIFY(db.connect());
        const auto rows = db.sqlSelect(QStringLiteral("Select * from Settings"));
        QVERIFY(rows && rows->hasRow());
        QCOMPARE(rows->columnInt(QStringLiteral("MainTop")), 240);
        QCOMPARE(rows->columnInt(QStringLiteral("MainLeft")), 150);
    }
};

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
