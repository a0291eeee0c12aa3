/*
 * Keeps one shared set of File, Edit and Help menus, and gives each window its own QMenuBar that
 * shows those same menu objects. Choosing an item passes its name to choose(). choose() runs a
 * handler bound to the front window, else one bound for the whole application, else the standard
 * Quit or Edit command on the front control. updateEnabling makes the same lookup to enable or
 * disable every item. It runs again on focus changes, clipboard changes, menus opening and
 * closing, handler binding, and signals or events from the watched text control. Because a menu
 * bar can take the keyboard focus, the control that had focus before the bar is remembered per
 * window and used as the target of Edit commands.
 */
#include "MenuBar1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

// Made by DefaultInstance, deleted and cleared by ReleaseInstance.
MenuBar1 *implicitInstance = nullptr;

// The platform's bindings of a standard key; Ctrl (Cmd on a Mac) with the
// letter where the platform's key scheme has none (Quit on a Windows scheme).
QList<QKeySequence> shortcutsFor(QKeySequence::StandardKey key)
{
    // Empty when the platform's key scheme binds nothing to that key, which is when the fallbacks
    // below apply.
    QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    if (bindings.isEmpty()) {
        switch (key) {
        case QKeySequence::Quit: bindings << QKeySequence(Qt::CTRL | Qt::Key_Q); break;
        case QKeySequence::Undo: bindings << QKeySequence(Qt::CTRL | Qt::Key_Z); break;
        case QKeySequence::Cut: bindings << QKeySequence(Qt::CTRL | Qt::Key_X); break;
        case QKeySequence::Copy: bindings << QKeySequence(Qt::CTRL | Qt::Key_C); break;
        case QKeySequence::Paste: bindings << QKeySequence(Qt::CTRL | Qt::Key_V); break;
        case QKeySequence::SelectAll: bindings << QKeySequence(Qt::CTRL | Qt::Key_A); break;
        default: break;
        }
    }
    return bindings;
}

bool isEditCommand(const QString &name)
{
    // The Edit items that, without a bound handler, act on the focused text control.
    static const QStringList names = {QStringLiteral("EditUndo"),  QStringLiteral("EditCut"),
                                      QStringLiteral("EditCopy"),  QStringLiteral("EditPaste"),
                                      QStringLiteral("EditClear"), QStringLiteral("EditSelectAll")};
    return names.contains(name);
}

template <typename TextArea>
void editTextArea(TextArea *area, const QString &name)
{
    // Undo, Cut, Paste and Delete need editable text; Copy and Select All also work on read-only
    // text.
    const bool editable = !area->isReadOnly();
    if (name == QLatin1String("EditUndo") && editable) {
        area->undo();
    } else if (name == QLatin1String("EditCut") && editable) {
        area->cut();
    } else if (name == QLatin1String("EditCopy")) {
        area->copy();
    } else if (name == QLatin1String("EditPaste") && editable) {
        area->paste();
    } else if (name == QLatin1String("EditClear") && editable) {
        // removeSelectedText does nothing without a selection; the edited cursor is set back on
        // the area.
        QTextCursor cursor = area->textCursor();
        cursor.removeSelectedText();
        area->setTextCursor(cursor);
    } else if (name == QLatin1String("EditSelectAll")) {
        area->selectAll();
    }
}

void editLine(QLineEdit *line, const QString &name)
{
    const bool editable = !line->isReadOnly();
    if (name == QLatin1String("EditUndo") && editable) {
        line->undo();
    } else if (name == QLatin1String("EditCut") && editable) {
        line->cut();
    } else if (name == QLatin1String("EditCopy")) {
        line->copy();
    } else if (name == QLatin1String("EditPaste") && editable) {
        line->paste();
    } else if (name == QLatin1String("EditClear") && editable) {
        // del() would take the character after the caret when nothing is selected.
        if (line->hasSelectedText())
            line->del();
    } else if (name == QLatin1String("EditSelectAll")) {
        line->selectAll();
    }
}

// What the Edit items depend on in a text control.
struct TextState
{
    bool editable = false;
    bool selected = false;
    bool canUndo = false;
    bool hasText = false;
};

template <typename TextArea>
TextState areaState(const TextArea *area)
{
    // Values follow TextState's field order: editable, selected, canUndo, hasText.
    return {!area->isReadOnly(), area->textCursor().hasSelection(), area->document()->isUndoAvailable(),
            !area->document()->isEmpty()};
}

std::optional<TextState> textStateOf(const QWidget *focus)
{
    if (auto *line = qobject_cast<const QLineEdit *>(focus))
        return TextState{!line->isReadOnly(), line->hasSelectedText(), line->isUndoAvailable(),
                         !line->text().isEmpty()};
    if (auto *text = qobject_cast<const QTextEdit *>(focus))
        return areaState(text);
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(focus))
        return areaState(plain);
    // Any other control, or none: the Edit items are enabled only through bound handlers.
    return std::nullopt;
}

// Whether the Edit item would change something in a control in that state.
bool editItemCanAct(const QString &name, const TextState &text, bool clipboardHasText)
{
    // For example, a read-only line with a selection enables Copy but not Cut, Delete or Paste.
    if (name == QLatin1String("EditUndo"))
        return text.editable && text.canUndo;
    if (name == QLatin1String("EditCut") || name == QLatin1String("EditClear"))
        return text.editable && text.selected;
    if (name == QLatin1String("EditCopy"))
        return text.selected;
    if (name == QLatin1String("EditPaste"))
        return text.editable && clipboardHasText;
    if (name == QLatin1String("EditSelectAll"))
        return text.hasText;
    return false;
}

template <typename TextArea>
QList<QMetaObject::Connection> followArea(TextArea *area, QObject *context, const std::function<void()> &changed)
{
    // Returned so that watchText can disconnect them when the front control changes.
    return {QObject::connect(area, &TextArea::selectionChanged, context, changed),
            QObject::connect(area, &TextArea::textChanged, context, changed),
            QObject::connect(area, &TextArea::undoAvailable, context, changed)};
}

} // namespace

MenuBar1::MenuBar1() = default;

MenuBar1::~MenuBar1()
{
    // The application may already be gone at exit; a clipboard exists only for a GUI application.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        disconnect(application, nullptr, this, nullptr);
        if (qobject_cast<QGuiApplication *>(application))
            disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
    }
    if (m_watchedText)
        m_watchedText->removeEventFilter(this);
    // The menus have no parent: the windows' bars only show them.
    for (QMenu *menu : m_menus)
        delete menu;
}

MenuBar1 *MenuBar1::DefaultInstance()
{
    if (!implicitInstance) {
        implicitInstance = new MenuBar1();
        // Menus are built before tracking starts, so the first updateEnabling sees every item.
        implicitInstance->Constructor();
        implicitInstance->followEnablingChanges();
    }
    return implicitInstance;
}

void MenuBar1::ReleaseInstance()
{
    delete implicitInstance;
    implicitInstance = nullptr;
}

void MenuBar1::Constructor()
{
    // m_menus keeps this order, and createMenuBarFor adds the menus to each bar in it.
    Untitled0();
    Untitled1();
    Untitled2();
}

void MenuBar1::Untitled0()
{
    addMenu("FileMenu", "&File");
    addItem("FileMenu", "NewTavrin", "Make New Tavrin Window");
    // A null caption makes a separator, which updateEnabling skips.
    addItem("FileMenu", "UntitledSeparator", nullptr);
    addItem("FileMenu", "mOpenData", "Open Data File...");
    addItem("FileMenu", "mSaveData", "Save Data...");
    addItem("FileMenu", "UntitledSeparator1", nullptr);
    addItem("FileMenu", "mSettings", "Settings...");
    addItem("FileMenu", "UntitledSeparator2", nullptr);
    addItem("FileMenu", "mYahoo", "Go to Yahoo Finance");
    addItem("FileMenu", "UntitledSeparator0", nullptr);
    addItem("FileMenu", "FileQuit", "&Quit", QKeySequence::Quit);
}

void MenuBar1::Untitled1()
{
    addMenu("EditMenu", "&Edit");
    addItem("EditMenu", "EditUndo", "&Undo", QKeySequence::Undo);
    addItem("EditMenu", "UntitledMenu1", nullptr);
    addItem("EditMenu", "EditCut", "Cu&t", QKeySequence::Cut);
    addItem("EditMenu", "EditCopy", "&Copy", QKeySequence::Copy);
    addItem("EditMenu", "EditPaste", "&Paste", QKeySequence::Paste);
    addItem("EditMenu", "EditClear", "&Delete");
    addItem("EditMenu", "UntitledMenu0", nullptr);
    addItem("EditMenu", "EditSelectAll", "Select &All", QKeySequence::SelectAll);
}

void MenuBar1::Untitled2()
{
    addMenu("mHelp", "Help");
    addItem("mHelp", "mAppData", "Open App Data Folder");
    addItem("mHelp", "mProgramFolder", "Open Program Folder");
    addItem("mHelp", "mHelpSep1", nullptr);
    addItem("mHelp", "mAbout", "About");
}

QMenu *MenuBar1::addMenu(const char *name, const char *caption)
{
    auto *menu = new QMenu(QString::fromUtf8(caption));
    menu->setObjectName(QString::fromLatin1(name));
    // The menu's own action carries the name too, so findEntry can return it.
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuAboutToShow(menu); });
    // Queued: a menu hides before its choice is delivered.
    connect(menu, &QMenu::aboutToHide, this, &MenuBar1::menuHidden, Qt::QueuedConnection);
    m_menus.push_back(menu);
    return menu;
}

QMenu *MenuBar1::menuNamed(const QString &name) const
{
    for (QMenu *menu : m_menus) {
        if (menu->objectName() == name)
            return menu;
    }
    return nullptr;
}

void MenuBar1::addItem(const char *menuName, const char *name, const char *caption,
                       std::optional<QKeySequence::StandardKey> shortcut)
{
    // The menu must already have been made by addMenu under that name.
    QMenu *menu = menuNamed(QString::fromLatin1(menuName));
    auto *action = new QAction(menu);
    const QString itemName = QString::fromLatin1(name);
    action->setObjectName(itemName);
    if (!caption) {
        action->setSeparator(true);
    } else {
        action->setText(QString::fromUtf8(caption));
        if (shortcut)
            action->setShortcuts(shortcutsFor(*shortcut));
        // Only the quit item moves to where the platform puts it; the others
        // stay in their menus.
        action->setMenuRole(itemName == QLatin1String("FileQuit") ? QAction::QuitRole : QAction::NoRole);
        // Only the name is captured; the handler is looked up when the item is chosen, so bindings
        // made later take effect.
        connect(action, &QAction::triggered, this, [this, itemName] { choose(itemName); });
    }
    menu->addAction(action);
}

QMenuBar *MenuBar1::createMenuBarFor(QWidget *window)
{
    // Parented to the window, so it is deleted with the window, which fires the destroyed
    // connection below.
    auto *bar = new QMenuBar(window);
    // A bar still at a child widget's default width when the window first lays
    // it out puts its menus into an overflow popup owned by the window; start it
    // as wide as the window.
    bar->resize(window->width(), bar->height());
    // Every bar shows the same QMenu objects, so one setEnabled call shows in all windows.
    for (QMenu *menu : m_menus)
        bar->addMenu(menu);
    // Lets eventFilter see presses on the bar before it opens a menu.
    bar->installEventFilter(this);
    connect(bar, &QObject::destroyed, this, [this, window] { m_controlBeforeBar.remove(window); });
    return bar;
}

QWidget *MenuBar1::createContentBelowBar(QWidget *window)
{
    // Installs itself as the window's layout, so the window must not have one yet.
    auto *frame = new QVBoxLayout(window);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->setMenuBar(createMenuBarFor(window));
    auto *content = new QWidget(window);
    frame->addWidget(content);
    return content;
}

QAction *MenuBar1::findEntry(const QString &name) const
{
    for (QMenu *menu : m_menus) {
        if (menu->menuAction()->objectName() == name)
            return menu->menuAction();
        const QList<QAction *> items = menu->actions();
        for (QAction *item : items) {
            if (item->objectName() == name)
                return item;
        }
    }
    return nullptr;
}

void MenuBar1::bindApplicationHandler(const QString &name, Handler handler)
{
    // A second binding under the same name replaces the first; enabling is recomputed so the item
    // changes at once.
    m_applicationHandlers.insert(name, std::move(handler));
    updateEnabling();
}

void MenuBar1::bindWindowHandler(QWidget *window, const QString &name, Handler handler)
{
    // One destroyed connection per window, made on that window's first binding.
    if (!m_windowHandlers.contains(window)) {
        connect(window, &QObject::destroyed, this, [this, window] {
            m_windowHandlers.remove(window);
            // Queued: the application's focus state is still being taken
            // apart with the window.
            QMetaObject::invokeMethod(this, &MenuBar1::updateEnabling, Qt::QueuedConnection);
        });
    }
    m_windowHandlers[window].insert(name, std::move(handler));
    updateEnabling();
}

void MenuBar1::followEnablingChanges()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Without a QApplication nothing is tracked, and items change only when a binding triggers
    // updateEnabling.
    if (!application)
        return;
    connect(application, &QApplication::focusChanged, this, &MenuBar1::focusChanged);
    connect(application, &QGuiApplication::focusWindowChanged, this, &MenuBar1::updateEnabling);
    QClipboard *clipboard = QGuiApplication::clipboard();
    const auto readClipboard = [this, clipboard] {
        const QMimeData *data = clipboard->mimeData();
        m_clipboardHasText = data && data->hasText();
        updateEnabling();
    };
    connect(clipboard, &QClipboard::dataChanged, this, readClipboard);
    // Read once now, so Paste is right before the clipboard first changes.
    readClipboard();
}

void MenuBar1::focusChanged(QWidget *old, QWidget *now)
{
    // The bar takes the focus for the keyboard (Alt, a menu's Alt+letter, an
    // Escape out of its menu) and gives it back when that ends.
    if (auto *bar = qobject_cast<QMenuBar *>(now);
        bar && old && old->window() == bar->window() && !qobject_cast<QMenuBar *>(old)) {
        m_controlBeforeBar.insert(bar->window(), old);
        restoreSelection();
    }
    // A kept selection serves only the next focus change.
    m_keptSelection = {};
    updateEnabling();
}

void MenuBar1::watchText(QWidget *control)
{
    // The connections and filter for this control are already in place.
    if (control == m_watchedText)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_watchedConnections))
        disconnect(connection);
    m_watchedConnections.clear();
    if (m_watchedText)
        m_watchedText->removeEventFilter(this);
    m_watchedText = nullptr;

    const std::function<void()> changed = [this] { updateEnabling(); };
    if (auto *line = qobject_cast<QLineEdit *>(control)) {
        // A line edit tells no change of its undo state: an edit changes its text.
        m_watchedConnections = {connect(line, &QLineEdit::selectionChanged, this, changed),
                                connect(line, &QLineEdit::textChanged, this, changed)};
    } else if (auto *text = qobject_cast<QTextEdit *>(control)) {
        m_watchedConnections = followArea(text, this, changed);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
        m_watchedConnections = followArea(plain, this, changed);
    } else {
        // A control that is not a text control leaves nothing watched.
        return;
    }
    m_watchedText = control;
    // Read-only and enabled changes come as events only, as does the focus
    // going to the bar.
    control->installEventFilter(this);
}

bool MenuBar1::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    // Records the bar and the window's focus while the focus is still on the control.
    case QEvent::Shortcut:
        // Before the bar opens a menu.
        if (auto *bar = qobject_cast<QMenuBar *>(watched))
            barUsed(bar);
        break;
    case QEvent::FocusOut:
        // The filter runs before the line edit handles its focus-out, so the selection is still
        // there to record.
        if (watched == m_watchedText && static_cast<QFocusEvent *>(event)->reason() == Qt::MenuBarFocusReason) {
            if (auto *line = qobject_cast<QLineEdit *>(watched))
                keepSelection(line);
        }
        break;
    case QEvent::ReadOnlyChange:
    case QEvent::EnabledChange:
        if (watched == m_watchedText)
            updateEnabling();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void MenuBar1::barUsed(QMenuBar *bar)
{
    m_usedBar = bar;
    // Taken now: a window that is not active yet has not told its focus to
    // anyone, and its bar may take that focus next.
    QWidget *window = bar->window();
    QWidget *focus = window->focusWidget();
    if (focus && !qobject_cast<QMenuBar *>(focus))
        m_controlBeforeBar.insert(window, focus);
}

void MenuBar1::menuAboutToShow(QMenu *menu)
{
    // Without a window manager, a click on another window's bar opens the
    // menu before the platform makes that window active.
    m_openBar = m_usedBar && m_usedBar->activeAction() == menu->menuAction() ? m_usedBar : nullptr;
    updateEnabling();
}

void MenuBar1::menuHidden()
{
    // The hide signal is queued, so a menu reached by moving across the bar is already visible and
    // the open bar is kept.
    const bool anyOpen = std::any_of(m_menus.cbegin(), m_menus.cend(), [](QMenu *menu) { return menu->isVisible(); });
    if (!anyOpen) {
        m_openBar = nullptr;
        updateEnabling();
    }
}

void MenuBar1::keepSelection(QLineEdit *line)
{
    if (!line->hasSelectedText())
        return;
    const int start = line->selectionStart();
    const int end = line->selectionEnd();
    const int cursor = line->cursorPosition();
    // The anchor is the end away from the cursor: with 2..7 selected and the cursor at 2, the
    // anchor is 7 and restoring calls setSelection(7, -5).
    m_keptSelection = {line, cursor == start ? end : start, cursor};
}

void MenuBar1::restoreSelection()
{
    QLineEdit *line = m_keptSelection.line;
    // A selection the user has made since is not overwritten.
    if (line && !line->hasSelectedText())
        line->setSelection(m_keptSelection.anchor, m_keptSelection.cursor - m_keptSelection.anchor);
}

MenuBar1::Front MenuBar1::front() const
{
    // While a menu is open from a bar, that bar's window is in front even before it becomes
    // active.
    QWidget *window = m_openBar ? m_openBar->window() : QApplication::activeWindow();
    return {window, controlOf(window)};
}

QWidget *MenuBar1::controlOf(QWidget *window) const
{
    if (!window)
        return nullptr;
    // focusWidget names the window's last focused control even when the window is inactive.
    QWidget *focus = window->focusWidget();
    if (focus && !qobject_cast<QMenuBar *>(focus))
        return focus;
    // The bar has the focus, or ended its keyboard mode with nowhere to give
    // it back to.
    QWidget *kept = m_controlBeforeBar.value(window);
    // A remembered control that has since been hidden or disabled is not used.
    return kept && kept->isVisible() && kept->isEnabled() ? kept : nullptr;
}

const MenuBar1::Handler *MenuBar1::handlerFor(const QString &name, QWidget *window) const
{
    // A window's handler wins over an application handler of the same name.
    const auto bindings = m_windowHandlers.constFind(window);
    if (bindings != m_windowHandlers.constEnd()) {
        const auto handler = bindings->constFind(name);
        if (handler != bindings->constEnd())
            return &*handler;
    }
    const auto handler = m_applicationHandlers.constFind(name);
    return handler != m_applicationHandlers.constEnd() ? &*handler : nullptr;
}

void MenuBar1::updateEnabling()
{
    // The same lookup as choose(): an item is enabled while its choice can act.
    const Front inFront = front();
    watchText(inFront.control);
    const std::optional<TextState> text = textStateOf(inFront.control);
    for (QMenu *menu : m_menus) {
        const QList<QAction *> items = menu->actions();
        for (QAction *item : items) {
            if (item->isSeparator())
                continue;
            const QString name = item->objectName();
            bool enabled = false;
            // Bound items and Quit are always enabled; other unbound items, apart from the Edit
            // items, stay disabled.
            if (handlerFor(name, inFront.window) || name == QLatin1String("FileQuit"))
                enabled = true;
            else if (isEditCommand(name))
                enabled = text && editItemCanAct(name, *text, m_clipboardHasText);
            item->setEnabled(enabled);
        }
    }
}

bool MenuBar1::choose(const QString &name)
{
    const Front inFront = front();
    if (const Handler *bound = handlerFor(name, inFront.window)) {
        // Run from a copy: a handler may make or close windows, which
        // changes the bindings.
        const Handler handler = *bound;
        // The handler's answer goes to choose's caller; the triggered connection ignores it.
        return handler();
    }
    if (name == QLatin1String("FileQuit") || isEditCommand(name)) {
        runStandardCommand(name, inFront.control);
        return true;
    }
    // An unbound name that is not a standard command does nothing.
    return false;
}

void MenuBar1::runStandardCommand(const QString &name, QWidget *control)
{
    if (name == QLatin1String("FileQuit")) {
        // Closing first lets every chart window store its position.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
        return;
    }
    // With no front control, an Edit command does nothing.
    if (auto *line = qobject_cast<QLineEdit *>(control))
        editLine(line, name);
    else if (auto *text = qobject_cast<QTextEdit *>(control))
        editTextArea(text, name);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        editTextArea(plain, name);
}
