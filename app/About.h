#pragma once

#include <QWidget>

class QLabel;

// The About window: the product's name, its credits, the link to its web page
// and the running version. At most one is open at a time.
class About : public QWidget
{
    Q_OBJECT
public:
    explicit About(QWidget *parent = nullptr);
    ~About() override;

    // The About window that is open, or a new one.
    static About *DefaultInstance();

    void Layout();
    void CreateControls();
    void CreateControls0();

    QLabel *StaticText1() const { return m_StaticText1; }
    QLabel *stVersion() const { return m_stVersion; }
    QLabel *StaticText4() const { return m_StaticText4; }
    QLabel *StaticText5() const { return m_StaticText5; }
    QLabel *StaticText2() const { return m_StaticText2; }
    QLabel *StaticText3() const { return m_StaticText3; }
    QLabel *StaticText6() const { return m_StaticText6; }

    // True: the label takes the matching mouse-up.
    bool StaticText2_MouseDown(QLabel *label, int x, int y);
    void StaticText2_MouseUp(QLabel *label, int x, int y);
    void Event_Open();

    // The product's page on the maker's web site.
    static QString ProductPageURL();

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_opened = false;
    bool m_linkPressed = false;
    // Below the menu bar; holds the labels.
    QWidget *m_content = nullptr;
    QLabel *m_StaticText1 = nullptr;
    QLabel *m_stVersion = nullptr;
    QLabel *m_StaticText4 = nullptr;
    QLabel *m_StaticText5 = nullptr;
    QLabel *m_StaticText2 = nullptr;
    QLabel *m_StaticText3 = nullptr;
    QLabel *m_StaticText6 = nullptr;
};
