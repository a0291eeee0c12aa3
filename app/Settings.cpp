#include "Settings.h"

#include "App.h"
#include "Code.h"
#include "DbConnection.h"
#include "Desktop.h"
#include "MenuBar1.h"
#include "Numbers.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {
QPointer<Settings> defaultWindow;
}

bool App::mSettings_Action()
{
    Settings *window = Settings::DefaultInstance();
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

Settings::Settings()
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
}

Settings::~Settings() = default;

Settings *Settings::DefaultInstance()
{
    if (!defaultWindow)
        defaultWindow = new Settings();
    return defaultWindow;
}

void Settings::Layout()
{
    setWindowTitle(QStringLiteral("Settings"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint);
    m_content = MenuBar1::DefaultInstance()->createContentBelowBar(this);
    m_content->setFixedSize(442, 154);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Settings::CreateControls()
{
    CreateControls0();
}

void Settings::CreateControls0()
{
    m_stNote = new QLabel(QStringLiteral("In the Fractal Dimension Index algorithm, the variable \"N\" determines how "
                                         "many data-points will be used. A setting of 30 works well for stock "
                                         "charts, however you can use a different value."),
                          m_content);
    m_stNote->setObjectName(QStringLiteral("stNote"));
    m_stNote->setGeometry(20, 14, 402, 52);
    m_stNote->setWordWrap(true);
    m_stNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stNote->setTextFormat(Qt::PlainText);
    m_stNote->setTextInteractionFlags(Qt::NoTextInteraction);
    m_stNote->setAutoFillBackground(true);

    m_StaticText1 = new QLabel(QStringLiteral("N = "), m_content);
    m_StaticText1->setObjectName(QStringLiteral("StaticText1"));
    m_StaticText1->setGeometry(152, 77, 59, 20);
    m_StaticText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_StaticText1->setTextFormat(Qt::PlainText);

    m_efN = new QLineEdit(QStringLiteral("30"), m_content);
    m_efN->setObjectName(QStringLiteral("efN"));
    m_efN->setGeometry(216, 75, 45, 22);
    m_efN->setAlignment(Qt::AlignCenter);
    // Five digit positions.
    m_efN->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_efN));
    // The window's contextual menu, not the field's editing menu, also over the field.
    m_efN->setContextMenuPolicy(Qt::NoContextMenu);
    // Every change counts, also one made by the program.
    connect(m_efN, &QLineEdit::textChanged, this, &Settings::efN_TextChange);

    m_pbSave = new QPushButton(QStringLiteral("Save"), m_content);
    m_pbSave->setObjectName(QStringLiteral("pbSave"));
    m_pbSave->setGeometry(184, 112, 80, 22);
    m_pbSave->setDefault(true);
    connect(m_pbSave, &QPushButton::clicked, this, &Settings::pbSave_Action);
    m_pbSave->installEventFilter(this);

    m_efN->setFocus();
}

void Settings::setVisible(bool visible)
{
    // The Open event comes once, when the window is first shown.
    if (visible && !m_opened) {
        m_opened = true;
        Event_Open();
    }
    QWidget::setVisible(visible);
}

void Settings::Event_Open()
{
    db = std::make_unique<DbConnection>();
    db->setDatabaseFile(Code::fGlobalDB);
    if (!db->connect())
        ShowAlert(QStringLiteral("Can't open Tavrin.rsd database file."));
    m_efN->setText(NumberToText(Code::N));
    m_efN->setCursorPosition(std::min<int>(999, int(m_efN->text().size())));
    // 11 points, or less where the platform's font at that size would not fit
    // the note into its label (fonts here run larger than on the Mac).
    QFont noteFont = m_stNote->font();
    for (qreal size = 11; size >= 7; size -= 0.5) {
        noteFont.setPointSizeF(size);
        const QRect needed = QFontMetrics(noteFont).boundingRect(QRect(0, 0, m_stNote->width(), 10000),
                                                                 Qt::TextWordWrap, m_stNote->text());
        if (needed.height() <= m_stNote->height())
            break;
    }
    m_stNote->setFont(noteFont);
    // Last, so that filling the field does not leave Save enabled.
    m_pbSave->setEnabled(false);
}

void Settings::efN_TextChange()
{
    m_pbSave->setEnabled(true);
}

void Settings::pbSave_Action()
{
    DbConnection saveDb;
    saveDb.setDatabaseFile(Code::fGlobalDB);
    // N is in force from the next computation on, also when it cannot be stored.
    Code::N = ToInt32(TextToNumber(m_efN->text()));
    if (!saveDb.connect()) {
        ShowAlert(QStringLiteral("Settings.pbSave.Action can't connect to Tavrin.rsd database."));
        return;
    }
    saveDb.sqlExecute(QStringLiteral("Update Settings Set N=") + NumberToText(Code::N));
    saveDb.commit();
    m_pbSave->setEnabled(false);
}

bool Settings::Event_ConstructContextualMenu(QMenu *base, int, int)
{
    // The item is offered but does nothing.
    base->addAction(QStringLiteral("Copy"));
    return true;
}

void Settings::keyPressEvent(QKeyEvent *event)
{
    // Save is the default button: Return presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_pbSave->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Settings::eventFilter(QObject *watched, QEvent *event)
{
    // Qt passes a disabled widget's contextual-menu event to no parent: the
    // window's menu is asked for over the disabled Save button here.
    if (watched == m_pbSave && event->type() == QEvent::ContextMenu && !m_pbSave->isEnabled()) {
        const auto *asked = static_cast<QContextMenuEvent *>(event);
        QContextMenuEvent forwarded(asked->reason(), m_pbSave->mapTo(this, asked->pos()), asked->globalPos(),
                                    asked->modifiers());
        contextMenuEvent(&forwarded);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Settings::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    if (Event_ConstructContextualMenu(&menu, event->x(), event->y()))
        menu.exec(event->globalPos());
}
