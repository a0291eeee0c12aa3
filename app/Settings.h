#pragma once

#include <QWidget>

#include <memory>

class DbConnection;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The Settings window: shows N, the FDI window length, and saves it to the
// settings database. There is at most one, the default instance.
class Settings : public QWidget
{
    Q_OBJECT
public:
    Settings();
    ~Settings() override;

    // The open Settings window, or a new one. A closed window is gone: the
    // next call makes a new one.
    static Settings *DefaultInstance();

    void Layout();
    void CreateControls();
    void CreateControls0();

    QLabel *stNote() const { return m_stNote; }
    QLabel *StaticText1() const { return m_StaticText1; }
    QLineEdit *efN() const { return m_efN; }
    QPushButton *pbSave() const { return m_pbSave; }

    void efN_TextChange();
    void pbSave_Action();
    void Event_Open();
    // Adds the window's items to base; true to show the menu.
    bool Event_ConstructContextualMenu(QMenu *base, int x, int y);

    // Made by the Open event to see whether the database can be reached; no
    // statement runs on it.
    std::unique_ptr<DbConnection> db;

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool m_opened = false;
    // Below the menu bar; holds the controls.
    QWidget *m_content = nullptr;
    QLabel *m_stNote = nullptr;
    QLabel *m_StaticText1 = nullptr;
    QLineEdit *m_efN = nullptr;
    QPushButton *m_pbSave = nullptr;
};
