#include "MenuBar1.h"

#include <QMenuBar>

namespace {
MenuBar1 *implicitInstance = nullptr;
}

MenuBar1::MenuBar1() = default;

MenuBar1 *MenuBar1::DefaultInstance()
{
    if (!implicitInstance) {
        implicitInstance = new MenuBar1();
        implicitInstance->Constructor();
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
    Untitled0();
    Untitled1();
    Untitled2();
}

void MenuBar1::Untitled0() {}
void MenuBar1::Untitled1() {}
void MenuBar1::Untitled2() {}

QMenuBar *MenuBar1::createMenuBarFor(QWidget *window)
{
    return new QMenuBar(window);
}

QAction *MenuBar1::findEntry(const QString &) const
{
    return nullptr;
}

void MenuBar1::bindApplicationHandler(const QString &, Handler) {}
void MenuBar1::bindWindowHandler(QWidget *, const QString &, Handler) {}

bool MenuBar1::choose(const QString &)
{
    return false;
}
