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
class QLineEdit;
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
// window in front binds it, an Edit item by that window's text control, and
// the application's items, Quit and the menus always. While a menu is open,
// the window in front is the one whose bar opened it, whatever the platform
// has made active; otherwise it is the active window, where shortcuts act.
// A window's control is the one that has its focus, or had it before the bar
// took the focus for the keyboard. The state follows every change that can
// affect it, so a shortcut never acts on a stale one; the actions are shared,
// so one state serves every window's bar.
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
    // in front. The binding goes with the window.
    void bindWindowHandler(QWidget *window, const QString &name, Handler handler);

    // Delivers a choice of the named item as a menu choice does: the handler
    // of the window in front, else the application's, else the standard Edit
    // or Quit command on that window's control. Answers the handler's result,
    // true for a standard command, and false when nothing took the choice.
    bool choose(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MenuBar1();

    // Connects the enabling to the changes that can affect it.
    void followEnablingChanges();
    void focusChanged(QWidget *old, QWidget *now);
    // Watches the text control the Edit items depend on.
    void watchText(QWidget *control);
    void updateEnabling();

    // Input reached a bar, which may open a menu next.
    void barUsed(QMenuBar *bar);
    void menuAboutToShow(QMenu *menu);
    void menuHidden();
    // A line edit drops its selection when the bar takes the focus from it;
    // the menu acts on that selection, so it is put back.
    void keepSelection(QLineEdit *line);
    void restoreSelection();

    struct Front
    {
        QWidget *window = nullptr;
        QWidget *control = nullptr;
    };
    // Where a choice goes and what the enabling shows: the window whose bar
    // has a menu open (until its choice has been delivered), else the active
    // window; with that window's control.
    Front front() const;
    QWidget *controlOf(QWidget *window) const;
    // The handler a choice of name goes to: the binding of window, else the
    // application's; null when neither binds it.
    const Handler *handlerFor(const QString &name, QWidget *window) const;

    QMenu *addMenu(const char *name, const char *caption);
    QMenu *menuNamed(const QString &name) const;
    // A null caption makes a separator.
    void addItem(const char *menuName, const char *name, const char *caption,
                 std::optional<QKeySequence::StandardKey> shortcut = std::nullopt);

    void runStandardCommand(const QString &name, QWidget *control);

    std::vector<QMenu *> m_menus;
    QHash<QString, Handler> m_applicationHandlers;
    QHash<QWidget *, QHash<QString, Handler>> m_windowHandlers;

    QPointer<QWidget> m_watchedText;
    QList<QMetaObject::Connection> m_watchedConnections;
    // The bar that took input last, and the bar whose menu is open.
    QPointer<QMenuBar> m_usedBar;
    QPointer<QMenuBar> m_openBar;
    // Per window, its control when its bar last took input or the focus: the
    // control the bar's keyboard mode took the focus from.
    QHash<QWidget *, QPointer<QWidget>> m_controlBeforeBar;
    struct KeptSelection
    {
        QPointer<QLineEdit> line;
        int anchor = 0;
        int cursor = 0;
    };
    KeptSelection m_keptSelection;
    // Read on every clipboard change only: asking the clipboard can be slow.
    bool m_clipboardHasText = false;
};
