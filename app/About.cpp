/*
 * Shows the About window, a single shared instance held in a guarded pointer and reused until it
 * is closed. The constructor first builds the window's menu bar and content area through the
 * shared menu model, then places fixed-size labels in that content area. The first time the window
 * is shown, it is centred on the primary screen and the version text is filled in. An event filter
 * on the link label turns a press followed by a release into opening the product page. Closing the
 * window clears the shared pointer, and App's About command then shows, raises and activates the
 * current instance or a new one.
 */
#include "About.h"

#include "App.h"
#include "AppHost.h"
#include "Desktop.h"
#include "Fonts.h"
#include "MenuBar1.h"
#include "ServiceHosts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

namespace {

// QPointer turns null by itself once the window is deleted, so DefaultInstance never hands out a
// deleted window.
QPointer<About> defaultWindow;

} // namespace

About::About(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // Deletion is deferred after close, which is why closeEvent also clears defaultWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    // Layout must run first: it creates m_content, the parent of every label made in
    // CreateControls.
    Layout();
    CreateControls();
}

About::~About() = default;

About *About::DefaultInstance()
{
    if (!defaultWindow)
        defaultWindow = new About();
    return defaultWindow;
}

QString About::ProductPageURL()
{
    return QStringLiteral("http://") + Hosts().maker + QStringLiteral("/tavrin");
}

void About::Layout()
{
    setWindowTitle(QStringLiteral("About Tavrin"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint);
    // Gives the window a vertical layout with its own menu bar on top, and returns the widget
    // below it.
    m_content = MenuBar1::DefaultInstance()->createContentBelowBar(this);
    m_content->setFixedSize(428, 260);
    // layout() is the layout made by createContentBelowBar; SetFixedSize gives the window exactly
    // the bar plus the 428x260 content, and it cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Sized now, so that the window is centred at its real size.
    layout()->activate();
}

void About::CreateControls()
{
    CreateControls0();
}

void About::CreateControls0()
{
    // Labels are placed by absolute geometry: most are 400 wide from x 9, ending at 409 inside the
    // 428-wide content; the text is centred in its box and clipped rather than wrapped.
    const auto label = [this](const char *name, int left, int top, int width, int height, int pointSize,
                              const QString &text) {
        auto *control = new QLabel(m_content);
        control->setObjectName(QString::fromLatin1(name));
        control->setFont(GenevaFont(pointSize));
        control->setGeometry(left, top, width, height);
        // Texts are never read as markup.
        control->setTextFormat(Qt::PlainText);
        control->setText(text);
        control->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        control->setWordWrap(false);
        control->setTextInteractionFlags(Qt::NoTextInteraction);
        QPalette palette = control->palette();
        // Set explicitly rather than taken from the platform palette.
        palette.setColor(QPalette::WindowText, Qt::black);
        control->setPalette(palette);
        return control;
    };

    m_StaticText1 = label("StaticText1", 9, 227, 400, 15, 10,
                          QStringLiteral("Copyright \u00A9 2026 The Tavrin developers"));
    m_stVersion = label("stVersion", 9, 198, 400, 15, 10, QStringLiteral("Version"));
    m_StaticText4 = label("StaticText4", 9, 78, 400, 45, 24, QStringLiteral("The Tavrin developers"));
    m_StaticText5 = label("StaticText5", 9, 14, 400, 39, 24, QStringLiteral("Tavrin"));
    m_StaticText2 = label("StaticText2", 9, 157, 400, 31, 12, ProductPageURL());
    QPalette linkPalette = m_StaticText2->palette();
    // Overrides the black that label() set, so only the link has its own colour.
    linkPalette.setColor(QPalette::WindowText, QColor(0x0A, 0x1A, 0xFF));
    m_StaticText2->setPalette(linkPalette);
    m_StaticText2->installEventFilter(this);
    m_StaticText3 = label("StaticText3", 9, 56, 400, 20, 10, QStringLiteral("by"));
    m_StaticText6 = label("StaticText6", 20, 126, 389, 25, 10, QStringLiteral("Fractal Dimension Index charts"));
}

void About::setVisible(bool visible)
{
    // The Open event comes once, when the window is first shown.
    if (visible && !m_opened) {
        m_opened = true;
        // With no screen, the window is not moved, but Event_Open still runs.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        // Runs before the base show, so the first paint already has the version.
        Event_Open();
    }
    QWidget::setVisible(visible);
}

void About::Event_Open()
{
    m_stVersion->setText(QStringLiteral("Version: ") + VersionText());
}

bool About::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_StaticText2) {
        // The second press of a double-click comes as a double-click event:
        // it is a click on the link all the same.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            // Returning true keeps QLabel from handling the press; the flag records whether
            // MouseDown claimed it.
            m_linkPressed = StaticText2_MouseDown(m_StaticText2, at.x(), at.y());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_linkPressed) {
            // Cleared first, so each claimed press opens the page at most once.
            m_linkPressed = false;
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            StaticText2_MouseUp(m_StaticText2, at.x(), at.y());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Always claims the press, so every release after a press on the link opens the page.
bool About::StaticText2_MouseDown(QLabel *, int, int)
{
    return true;
}

void About::StaticText2_MouseUp(QLabel *, int, int)
{
    OpenURL(ProductPageURL());
}

void About::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A closed window is going: the next choice of About makes a new one.
    if (event->isAccepted() && defaultWindow == this)
        defaultWindow = nullptr;
}

bool App::mAbout_Action()
{
    About *window = About::DefaultInstance();
    // An open window is reused: it is brought to the front and given focus.
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}
