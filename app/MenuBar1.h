#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenuBar;
class QWidget;

// The one menu bar of the program, shared by the application and every chart
// window. Qt gives each window a QMenuBar widget of its own: the menus and
// their actions are shared, the widgets are not.
class MenuBar1 : public QObject
{
    Q_OBJECT
public:
    // Made and built on first use; the same object afterwards.
    static MenuBar1 *DefaultInstance();
    static void ReleaseInstance();

    void Constructor();
    void Untitled0(); // File
    void Untitled1(); // Edit
    void Untitled2(); // Help

    // A menu-bar widget for the window, showing the shared menus.
    QMenuBar *createMenuBarFor(QWidget *window);

    // The entry of that name anywhere under the bar (a menu's own action for a
    // menu), or null.
    QAction *findEntry(const QString &name) const;

    using Handler = std::function<bool()>;
    // The application's handler of an item, by item name.
    void bindApplicationHandler(const QString &name, Handler handler);
    // A window's handler of an item; it takes the choice while that window is
    // the active one.
    void bindWindowHandler(QWidget *window, const QString &name, Handler handler);

    // Delivers a choice of the named item as a menu choice does; answers the
    // handler's result, or false when no handler took it.
    bool choose(const QString &name);

private:
    MenuBar1();
};
