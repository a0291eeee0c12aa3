#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// One notice from the maker: its text, editable, and a button that opens its
// link. Made hidden; the creator fills it and shows it, then keeps no
// reference. It goes when the user closes it.
class Message : public QWidget
{
    Q_OBJECT
public:
    explicit Message(QWidget *parent = nullptr);
    ~Message() override;

    // The link that "Go!" opens.
    QString URL;

    void Layout();
    void CreateControls();
    void CreateControls0();

    QPlainTextEdit *efMessage() const { return m_efMessage; }
    QPushButton *pbGo() const { return m_pbGo; }

    // Acts on a choice of the text area's contextual menu; always handled.
    bool efMessage_ContextualMenuAction(QPlainTextEdit *area, QAction *hitItem);
    void pbGo_Action();
    void pbGo_Open(QPushButton *button);
    // Appends "Cut", "Copy" and "Paste" to base; true: show the menu.
    bool Event_ConstructContextualMenu(QMenu *base, int x, int y);

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void placeControls();
    // Builds the window's contextual menu at a global position; a choice
    // reaches the text area's handler only when the menu was asked for there.
    void showContextualMenu(const QPoint &globalPos, const QPoint &windowPos, QPlainTextEdit *area);

    bool m_opened = false;
    // Below the menu bar; holds the controls and the size rules.
    QWidget *m_content = nullptr;
    QPlainTextEdit *m_efMessage = nullptr;
    QPushButton *m_pbGo = nullptr;
};
