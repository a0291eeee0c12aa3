/*
 * A window showing one notice's text in an editable area, with a "Go!" button that opens the
 * notice's link in the browser. The constructor asks the shared menu bar for a content area first
 * and then places the controls in it, all while the window is still hidden. The first show sets
 * the button's font and centres the window on the primary screen. Each resize of the content area
 * comes through the event filter and moves the controls again. Right-clicks build one
 * Cut/Copy/Paste menu, but a choice acts only when the menu was opened over the text area.
 */
#include "Message.h"

#include "Desktop.h"
#include "Fonts.h"
#include "MenuBar1.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace {

// The notice and its link come unauthenticated over plain HTTP: only a web
// address is handed to the browser, never a file, script or other scheme.
bool isWebLink(const QString &link)
{
    const QUrl url(link);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case, so "HTTPS" passes. A web scheme with no host, such as
    // "http:/page", is refused.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace

Message::Message(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // Closing deletes the window, so a creator that keeps no pointer leaves nothing behind.
    setAttribute(Qt::WA_DeleteOnClose);
    // Layout must run first: the controls are made as children of the content area that it
    // creates.
    Layout();
    CreateControls();
}

Message::~Message() = default;

void Message::Layout()
{
    setWindowTitle(QStringLiteral("Message"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    m_content = MenuBar1::DefaultInstance()->createContentBelowBar(this);
    m_content->setMinimumSize(200, 100);
    m_content->setMaximumSize(32000, 32000);
    // The filter lets placeControls run on every resize of the content area.
    m_content->installEventFilter(this);
    layout()->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // The design size is the content's: the window adds the bar's height, as
    // the layout gives it.
    layout()->activate();
    // After activate, height() minus the content's height is the bar's height. With a 24-pixel
    // bar, for example, the window becomes 388 by 255.
    resize(388, 231 + height() - m_content->height());
}

void Message::CreateControls()
{
    CreateControls0();
}

void Message::CreateControls0()
{
    m_efMessage = new QPlainTextEdit(m_content);
    m_efMessage->setObjectName(QStringLiteral("efMessage"));
    m_efMessage->setFont(GenevaFont(10));
    // This matches placeControls at the design size of 388 by 231: 388 - 40 = 348 and 231 - 75 =
    // 156.
    m_efMessage->setGeometry(20, 20, 348, 156);
    m_efMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_efMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_efMessage->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves the focus on to Go! instead of typing a tab into the text.
    m_efMessage->setTabChangesFocus(true);
    QPalette palette = m_efMessage->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    // The selection is hidden while the area does not have the focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    m_efMessage->setPalette(palette);
    m_efMessage->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested position is in viewport coordinates. It is mapped to global coordinates for
    // the menu and to window coordinates for the builder.
    connect(m_efMessage, &QWidget::customContextMenuRequested, this, [this](const QPoint &viewportPos) {
        const QPoint globalPos = m_efMessage->viewport()->mapToGlobal(viewportPos);
        showContextualMenu(globalPos, mapFromGlobal(globalPos), m_efMessage);
    });

    m_pbGo = new QPushButton(QStringLiteral("Go!"), m_content);
    m_pbGo->setObjectName(QStringLiteral("pbGo"));
    m_pbGo->setFont(GenevaFont(10, true));
    // The y value is 231 - 16 - 22, which is the button's distance from the bottom that
    // placeControls keeps.
    m_pbGo->setGeometry(154, 193, 80, 22);
    m_pbGo->setAutoDefault(false);
    m_pbGo->setDefault(false);
    connect(m_pbGo, &QPushButton::clicked, this, &Message::pbGo_Action);

    setTabOrder(m_efMessage, m_pbGo);
}

void Message::setVisible(bool visible)
{
    // The flag limits this to the first show. Showing the window again after hiding it neither
    // resets the font nor re-centres the window.
    if (visible && !m_opened) {
        m_opened = true;
        pbGo_Open(m_pbGo);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::setVisible(visible);
}

bool Message::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        placeControls();
    return QWidget::eventFilter(watched, event);
}

// The text area follows all four edges of the content; the button keeps its
// left and its distance from the bottom.
void Message::placeControls()
{
    m_efMessage->setGeometry(20, 20, m_content->width() - 40, m_content->height() - 75);
    m_pbGo->move(154, m_content->height() - 16 - m_pbGo->height());
}

void Message::contextMenuEvent(QContextMenuEvent *event)
{
    // The area is null here, so a choice made on the window itself or over the button does
    // nothing.
    showContextualMenu(event->globalPos(), event->pos(), nullptr);
}

void Message::showContextualMenu(const QPoint &globalPos, const QPoint &windowPos, QPlainTextEdit *area)
{
    QMenu menu(this);
    // A false answer from the builder cancels the menu before it appears.
    if (!Event_ConstructContextualMenu(&menu, windowPos.x(), windowPos.y()))
        return;
    // exec blocks until a choice is made. It returns null when the menu is dismissed.
    QAction *chosen = menu.exec(globalPos);
    if (chosen && area)
        efMessage_ContextualMenuAction(area, chosen);
}

bool Message::Event_ConstructContextualMenu(QMenu *base, int, int)
{
    base->addAction(new QAction(QStringLiteral("Cut"), base));
    base->addAction(new QAction(QStringLiteral("Copy"), base));
    base->addAction(new QAction(QStringLiteral("Paste"), base));
    return true;
}

bool Message::efMessage_ContextualMenuAction(QPlainTextEdit *area, QAction *hitItem)
{
    // Items are matched by caption, so these strings must equal the ones
    // Event_ConstructContextualMenu gives.
    const QString caption = hitItem->text();
    if (caption == QLatin1String("Cut")) {
        // Cut is a copy followed by removing the selected text. With no selection, the text stays
        // unchanged.
        area->copy();
        QTextCursor cursor = area->textCursor();
        cursor.removeSelectedText();
        area->setTextCursor(cursor);
    } else if (caption == QLatin1String("Copy")) {
        area->copy();
    } else if (caption == QLatin1String("Paste")) {
        area->paste();
    }
    return true;
}

void Message::pbGo_Action()
{
    // The check runs at press time because URL is a public field that the creator sets after
    // construction.
    if (isWebLink(URL))
        OpenURL(URL);
}

void Message::pbGo_Open(QPushButton *button)
{
    QFont font = button->font();
    // Only the family changes, so the size and bold weight from GenevaFont(10, true) are kept.
    font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    button->setFont(font);
}
