#pragma once

#include <QHash>
#include <QKeySequence>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The one menu bar of the program, shared by the application and every chart
// window. Qt gives each window a QMenuBar widget of its own: the menus and
// their actions are shared, the widgets are not. Every entry (menu, item or
// separator) is a QAction named by its objectName; a menu's entry is its
// menuAction().
//
// An item is enabled while a choice of it can act: a window's item while the
// window in front binds it, an Edit item by the focused text control, and the
// application's items, Quit and the menus always. The state follows every
// change that can affect it, so a shortcut never acts on a stale one; the
// actions are shared, so one state serves every window's bar.
class MenuBar1 : public QObject
{
    Q_OBJECT
public:
    ~MenuBar1() override;

    // Made and built on first use; the same object afterwards.
    static MenuBar1 *DefaultInstance();
    static void ReleaseInstance();

    void Constructor();
    void Untitled0(); // File
    void Untitled1(); // Edit
    void Untitled2(); // Help

    // A menu-bar widget for the window, showing the shared menus.
    QMenuBar *createMenuBarFor(QWidget *window);
    // For a plain window (not a QMainWindow): the window's bar above a new
    // content area, laid out so that the window is the area plus the bar.
    // Returns the area, which holds the window's controls and size rules.
    QWidget *createContentBelowBar(QWidget *window);

    // The menus in their order on the bar.
    const std::vector<QMenu *> &menus() const { return m_menus; }

    // The entry of that name anywhere under the bar (a menu's own action for a
    // menu), or null.
    QAction *findEntry(const QString &name) const;

    using Handler = std::function<bool()>;
    // The application's handler of an item, by item name.
    void bindApplicationHandler(const QString &name, Handler handler);
    // A window's handler of an item; it takes the choice while that window is
    // the active one. The binding goes with the window.
    void bindWindowHandler(QWidget *window, const QString &name, Handler handler);

    // Delivers a choice of the named item as a menu choice does: the active
    // window's handler, else the application's, else the standard Edit or Quit
    // command. Answers the handler's result, true for a standard command, and
    // false when nothing took the choice.
    bool choose(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MenuBar1();

    // Connects the enabling to the changes that can affect it.
    void followEnablingChanges();
    // Watches the focus widget when it is a text control.
    void watchFocusedText(QWidget *focus);
    void updateEnabling();
    // Where a choice goes: the active window and its focused control; where
    // nothing made any window active (an X display without a window
    // manager), the window whose menu bar was pressed last and its own.
    QWidget *windowInFront() const;
    QWidget *focusInFront() const;
    // The handler a choice of name goes to: the binding of the window in
    // front, else the application's; null when neither binds it.
    const Handler *handlerFor(const QString &name) const;

    QMenu *addMenu(const char *name, const char *caption);
    QMenu *menuNamed(const QString &name) const;
    // A null caption makes a separator.
    void addItem(const char *menuName, const char *name, const char *caption,
                 std::optional<QKeySequence::StandardKey> shortcut = std::nullopt);

    void runStandardCommand(const QString &name);

    std::vector<QMenu *> m_menus;
    QHash<QString, Handler> m_applicationHandlers;
    QHash<QWidget *, QHash<QString, Handler>> m_windowHandlers;

    QPointer<QWidget> m_watchedText;
    QPointer<QWidget> m_barWindow;
    QList<QMetaObject::Connection> m_watchedConnections;
    // Read on every clipboard change only: asking the clipboard can be slow.
    bool m_clipboardHasText = false;
};
