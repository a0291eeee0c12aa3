#include "About.h"
#include "App.h"
#include "Canvas.h"
#include "Main.h"
#include "MenuBar1.h"
#include "Message.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QtTest>

#include <map>

// The menus in a real X window, driven by xdotool, so that the keyboard focus,
// the activation of windows and the menus' grabs are the platform's own: run
// by xvfb_run.sh once without a window manager and once under openbox.

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

void clickAt(QWidget *widget, QPoint at)
{
    const QPoint global = widget->mapToGlobal(at);
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));
}

// Keys, space separated in xdotool's names, to the window with the X focus.
void pressKeys(const QString &keys)
{
    QVERIFY(xdotool(QStringList{QStringLiteral("key")} + keys.split(QLatin1Char(' '))));
}

QMenu *menuNamed(const QString &name)
{
    return MenuBar1::DefaultInstance()->findEntry(name)->menu();
}

void clickBarEntry(QWidget *window, const QString &menuName)
{
    auto *bar = window->findChild<QMenuBar *>();
    QVERIFY(bar);
    clickAt(bar, bar->actionGeometry(menuNamed(menuName)->menuAction()).center());
    QTRY_VERIFY(menuNamed(menuName)->isVisible());
}

void waitClosed(const QString &menuName)
{
    QTRY_VERIFY(!menuNamed(menuName)->isVisible());
}

// A text control's text with its selection in brackets: "A[AP]L".
QString marked(QWidget *control)
{
    QString text;
    int start = 0;
    int length = 0;
    if (auto *field = qobject_cast<QLineEdit *>(control)) {
        text = field->text();
        start = field->selectionStart();
        length = field->selectedText().size();
    } else if (auto *area = qobject_cast<QPlainTextEdit *>(control)) {
        const QTextCursor cursor = area->textCursor();
        text = area->toPlainText();
        start = cursor.selectionStart();
        length = cursor.selectionEnd() - start;
    }
    if (length > 0)
        text.insert(start + length, QLatin1Char(']')).insert(start, QLatin1Char('['));
    return text;
}

void setMarked(QWidget *control, const QString &textWithSelection)
{
    QString text = textWithSelection;
    const int open = text.indexOf(QLatin1Char('['));
    const int close = text.indexOf(QLatin1Char(']'));
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const int start = open < 0 ? int(text.size()) : open;
    const int length = open < 0 ? 0 : close - open - 1;
    if (auto *field = qobject_cast<QLineEdit *>(control)) {
        field->setText(text);
        field->setSelection(start, length);
    } else if (auto *area = qobject_cast<QPlainTextEdit *>(control)) {
        area->setPlainText(text);
        QTextCursor cursor = area->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        area->setTextCursor(cursor);
    }
}

QString enabledItems(QMenu *menu)
{
    QStringList enabled;
    for (QAction *item : menu->actions()) {
        if (!item->isSeparator() && item->isEnabled())
            enabled << item->objectName();
    }
    return enabled.join(QLatin1Char(' '));
}

// One of the program's windows as it opens it, with its text control (if
// any) and a place to click that activates it without moving its focus.
struct Window
{
    QWidget *window = nullptr;
    QWidget *control = nullptr;
    QWidget *plain = nullptr;
    QPoint plainPoint;
};

Window openWindow(const QString &kind)
{
    if (kind == QLatin1String("chart")) {
        auto *chart = new Main();
        chart->show();
        return {chart, chart->efSymbol(), chart->cvPrice(), chart->cvPrice()->rect().center()};
    }
    if (kind == QLatin1String("Settings")) {
        App::instance()->mSettings_Action();
        Settings *settings = Settings::DefaultInstance();
        return {settings, settings->efN(), settings->stNote(), {5, 5}};
    }
    if (kind == QLatin1String("About")) {
        App::instance()->mAbout_Action();
        About *about = About::DefaultInstance();
        return {about, nullptr, about->StaticText2()->parentWidget(), {5, 5}};
    }
    auto *message = new Message();
    message->URL = QStringLiteral("http://127.0.0.1:9/n");
    message->efMessage()->setPlainText(QStringLiteral("hello world"));
    message->show();
    return {message, message->efMessage(), message->efMessage()->parentWidget(), {5, 5}};
}

} // namespace

class TestMenuFocus : public QObject
{
    Q_OBJECT

    std::map<QString, Window> m_windows;

    // What a choice can change: each text control with its selection, the
    // clipboard and the dialogs asked for.
    QString state(const RecordingDesktop &desktop) const
    {
        QStringList parts;
        for (const auto &[kind, window] : m_windows) {
            if (window.control)
                parts << kind + QLatin1Char('=') + marked(window.control);
        }
        parts << QStringLiteral("clipboard=") + QApplication::clipboard()->text();
        QStringList dialogs;
        for (const QString &event : desktop.events)
            dialogs << event.section(QLatin1Char(':'), 0, 0);
        parts << QStringLiteral("dialogs=") + dialogs.join(QLatin1Char(','));
        return parts.join(QStringLiteral("; "));
    }

    static QString changed(QString state, const QString &changes)
    {
        QStringList parts = state.split(QStringLiteral("; "));
        for (const QString &change : changes.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString key = change.trimmed().section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
            for (QString &part : parts) {
                if (part.startsWith(key))
                    part = change.trimmed();
            }
        }
        return parts.join(QStringLiteral("; "));
    }

private slots:
    void initTestCase()
    {
        KeepRequestsLocal();
    }

    // Each row opens a menu of one window's bar while a window is in front,
    // as a user does, and checks what the open menu offers, that opening it
    // changed nothing (every control keeps its selection), and what a choice
    // of it changed: nothing but what the row names (dialogs by their kind).
    void menuActsOnItsOwnWindow_data()
    {
        QTest::addColumn<QString>("front");     // the window in front, clicked last
        QTest::addColumn<QString>("barOf");     // the window whose menu is opened
        QTest::addColumn<QString>("control");   // its control: text, [selection]
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("opened");    // how the menu is opened
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("enabled");   // the open menu's enabled items
        QTest::addColumn<QString>("choice");    // "click <item>" or "key <keys>"
        QTest::addColumn<QString>("changes");   // "<what>=<state after>;..."

        const QString allEdit = QStringLiteral("EditCut EditCopy EditPaste EditClear EditSelectAll");
        const QString fileOfChart = QStringLiteral("NewTavrin mOpenData mSaveData mSettings mYahoo FileQuit");
        const QString fileElsewhere = QStringLiteral("NewTavrin mSettings mYahoo FileQuit");

        // The keyboard: the bar takes the focus from the control.
        QTest::newRow("Alt+E, chart, Delete") << "chart" << "chart" << "[AA]PL" << "MSFT" << "Alt+E"
                                              << "EditMenu" << allEdit << "key d" << "chart=PL";
        QTest::newRow("Alt+E, Settings, Copy") << "Settings" << "Settings" << "[3]0" << "" << "Alt+E" << "EditMenu"
                                               << "EditCut EditCopy EditClear EditSelectAll" << "key c"
                                               << "clipboard=3";
        QTest::newRow("Alt+E, Message, Cut") << "Message" << "Message" << "[hello] world" << "clip" << "Alt+E"
                                             << "EditMenu" << allEdit << "key t"
                                             << "Message= world; clipboard=hello";
        QTest::newRow("Alt+F Right, chart, Return") << "chart" << "chart" << "AAPL" << "" << "Alt+F, Right"
                                                    << "EditMenu" << "EditSelectAll" << "key Return"
                                                    << "chart=[AAPL]";
        QTest::newRow("Alt+F Right, Message, Return") << "Message" << "Message" << "hello world" << "clip"
                                                      << "Alt+F, Right" << "EditMenu" << "EditPaste EditSelectAll"
                                                      << "key Return" << "Message=hello worldclip";
        // After an Escape the bar keeps the keyboard until a second one.
        QTest::newRow("Escape, click, chart, Paste") << "chart" << "chart" << "[AAPL]" << "MSFT" << "Escape, click"
                                                     << "EditMenu" << allEdit << "click EditPaste" << "chart=MSFT";
        QTest::newRow("Escape, click, Settings, Delete") << "Settings" << "Settings" << "[30]" << "45"
                                                         << "Escape, click" << "EditMenu" << allEdit
                                                         << "click EditClear" << "Settings=";
        QTest::newRow("Escape, then Ctrl+V, chart") << "chart" << "chart" << "[AAPL]" << "MSFT" << "click"
                                                    << "FileMenu" << fileOfChart << "key Escape ctrl+v"
                                                    << "chart=MSFT";
        // Another window's own bar, clicked while a window is in front.
        QTest::newRow("About in front, chart's File, Open") << "About" << "chart" << "AAPL" << "" << "click"
                                                            << "FileMenu" << fileOfChart << "click mOpenData"
                                                            << "dialogs=open-dialog";
        QTest::newRow("chart in front, About's File, Open") << "chart" << "About" << "" << "" << "click"
                                                            << "FileMenu" << fileElsewhere << "click mOpenData"
                                                            << "";
        QTest::newRow("About's File after the chart's File and two Escapes")
            << "About" << "About" << "" << "" << "after the chart's File and two Escapes, click" << "FileMenu"
            << fileElsewhere << "click mSaveData" << "";
        QTest::newRow("Message in front, chart's File, Save") << "Message" << "chart" << "AAPL" << "" << "click"
                                                              << "FileMenu" << fileOfChart << "click mSaveData"
                                                              << "dialogs=save-dialog";
        QTest::newRow("Settings in front, chart's Edit, Cut") << "Settings" << "chart" << "[AAPL]" << "" << "click"
                                                              << "EditMenu"
                                                              << "EditCut EditCopy EditClear EditSelectAll"
                                                              << "click EditCut" << "chart=; clipboard=AAPL";
        // Another window's bar while the chart, its symbol selected, is in
        // front: the choice never reaches the symbol.
        QTest::newRow("chart in front, Settings' Edit, Delete") << "chart" << "Settings" << "[3]0" << "" << "click"
                                                                << "EditMenu"
                                                                << "EditCut EditCopy EditClear EditSelectAll"
                                                                << "click EditClear" << "Settings=0";
        QTest::newRow("chart in front, Settings' Edit, nothing selected")
            << "chart" << "Settings" << "30" << "" << "click" << "EditMenu" << "EditSelectAll" << "click EditClear"
            << "";
        QTest::newRow("chart in front, Message's Edit, Copy") << "chart" << "Message" << "[hello] world" << ""
                                                              << "click" << "EditMenu"
                                                              << "EditCut EditCopy EditClear EditSelectAll"
                                                              << "click EditCopy" << "clipboard=hello";
    }
    void menuActsOnItsOwnWindow()
    {
        QFETCH(QString, front);
        QFETCH(QString, barOf);
        QFETCH(QString, control);
        QFETCH(QString, clipboard);
        QFETCH(QString, opened);
        QFETCH(QString, menu);
        QFETCH(QString, enabled);
        QFETCH(QString, choice);
        QFETCH(QString, changes);

        TempDataHome home;
        RecordingDesktop desktop;
        // Whatever the row leaves open goes with it.
        const auto closeAll = qScopeGuard([this] {
            while (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            m_windows.clear();
            ResetProgramState();
        });
        QVERIFY(StartWithMenus(home));

        // The chart window, on the left, with its symbol selected, and the
        // window of the row on the right.
        m_windows[QStringLiteral("chart")] = openWindow(QStringLiteral("chart"));
        for (const QString &kind : {front, barOf}) {
            if (!m_windows.count(kind))
                m_windows[kind] = openWindow(kind);
        }
        for (auto &[kind, window] : m_windows) {
            QVERIFY(QTest::qWaitForWindowExposed(window.window));
            if (kind != QLatin1String("chart")) {
                window.window->move(760, 100);
                QTRY_VERIFY(window.window->mapToGlobal(QPoint()).x() >= 760);
            }
        }
        // Each window used once, the front one last.
        std::vector<const Window *> order;
        for (const auto &[kind, window] : m_windows) {
            if (kind != front)
                order.push_back(&window);
        }
        order.push_back(&m_windows[front]);
        for (const Window *window : order) {
            clickAt(window->plain, window->plainPoint);
            QTRY_VERIFY(window->window->isActiveWindow());
        }
        for (auto &[kind, window] : m_windows) {
            if (window.control)
                QCOMPARE(window.window->focusWidget(), window.control);
        }
        setMarked(m_windows[QStringLiteral("chart")].control, QStringLiteral("[AAPL]"));
        const Window &used = m_windows[barOf];
        setMarked(used.control, control);
        if (clipboard.isEmpty())
            QApplication::clipboard()->clear();
        else
            QApplication::clipboard()->setText(clipboard);
        QTRY_COMPARE(QApplication::clipboard()->text(), clipboard);
        if (opened == QLatin1String("after the chart's File and two Escapes, click")) {
            // The chart's bar keeps the keyboard after the first Escape; without
            // a window manager the chart becomes active only then, and its
            // field drops its selection as it does when its window activates
            // while it has not the focus.
            clickBarEntry(m_windows[QStringLiteral("chart")].window, QStringLiteral("FileMenu"));
            pressKeys(QStringLiteral("Escape"));
            waitClosed(QStringLiteral("FileMenu"));
            pressKeys(QStringLiteral("Escape"));
            QTRY_VERIFY(m_windows[QStringLiteral("chart")].window->isActiveWindow());
            QCoreApplication::processEvents();
        }
        const QString before = state(desktop);

        if (opened == QLatin1String("Alt+E")) {
            pressKeys(QStringLiteral("alt+e"));
        } else if (opened == QLatin1String("Alt+F, Right")) {
            pressKeys(QStringLiteral("alt+f"));
            QTRY_VERIFY(menuNamed(QStringLiteral("FileMenu"))->isVisible());
            pressKeys(QStringLiteral("Right"));
        } else if (opened == QLatin1String("Escape, click")) {
            clickBarEntry(used.window, QStringLiteral("FileMenu"));
            pressKeys(QStringLiteral("Escape"));
            waitClosed(QStringLiteral("FileMenu"));
            clickBarEntry(used.window, menu);
        } else {
            clickBarEntry(used.window, menu);
        }
        QMenu *open = menuNamed(menu);
        QTRY_VERIFY(open->isVisible());
        // Without a window manager the window clicked last becomes active
        // only now, while its menu is open: what the menu shows must hold.
        QTest::qWait(150);
        QCOMPARE(enabledItems(open), enabled);
        QCOMPARE(state(desktop), before);

        const QString action = choice.section(QLatin1Char(' '), 0, 0);
        const QString what = choice.section(QLatin1Char(' '), 1);
        if (action == QLatin1String("click")) {
            QAction *item = MenuBar1::DefaultInstance()->findEntry(what);
            clickAt(open, open->actionGeometry(item).center());
        } else {
            pressKeys(what);
        }
        QTest::qWait(150);
        QTRY_COMPARE(state(desktop), changed(before, changes));
    }
};

QTEST_MAIN(TestMenuFocus)
#include "tst_menufocus.moc"
