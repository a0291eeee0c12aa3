#pragma once

#include "FileRef.h"
#include "HttpClient.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <vector>

class Canvas;
class QAction;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRadioButton;

// The clients of a chart window, one class each, each with its reply limit.
class MainFetchFractalChart : public HttpClient
{
    Q_OBJECT
public:
    explicit MainFetchFractalChart(QObject *parent = nullptr);
};

class MainFetchPriceChart : public HttpClient
{
    Q_OBJECT
public:
    explicit MainFetchPriceChart(QObject *parent = nullptr);
};

class MainFetchYahooData : public HttpsClient
{
    Q_OBJECT
public:
    explicit MainFetchYahooData(QObject *parent = nullptr);
};

// The chart window: a symbol's price series, its FDI series, the two charts
// and the status line. Each window is independent of the others.
//
// Road of a Graph press: pbGraph_Action -> FetchYahooData_PageReceived
// (ParseYahooCSV, FDI, GraphPrice, GraphFDI, Finish) -> the chart replies.
class Main : public QMainWindow
{
    Q_OBJECT
public:
    Main();
    ~Main() override;

    // The default window: the open one made by this accessor, or a new one.
    static Main *DefaultInstance();
    // Closes every chart window (at quit).
    static void CloseAll();

    QStringList DateArray;
    std::vector<double> PriceArray;
    std::vector<double> FDIArray;
    FileRef fInput;
    bool YahooData = false;
    bool SparseData = false;

    void Layout();
    void CreateControls();
    void CreateControls0();

    Canvas *cvFractal() const { return m_cvFractal; }
    MainFetchFractalChart *FetchFractalChart() const { return m_FetchFractalChart; }
    QLabel *stStatus() const { return m_stStatus; }
    MainFetchPriceChart *FetchPriceChart() const { return m_FetchPriceChart; }
    Canvas *cvPrice() const { return m_cvPrice; }
    QPushButton *pbHelp() const { return m_pbHelp; }
    QPushButton *pbGraph() const { return m_pbGraph; }
    MainFetchYahooData *FetchYahooData() const { return m_FetchYahooData; }
    QLineEdit *efSymbol() const { return m_efSymbol; }
    QRadioButton *rbDaily() const { return m_rbDaily; }
    QRadioButton *rbWeekly() const { return m_rbWeekly; }
    QRadioButton *rbMonthly() const { return m_rbMonthly; }

    void cvFractal_Paint(Canvas *canvas, QPainter &painter);
    void FetchFractalChart_PageReceived(const QString &url, int httpStatus, const HttpHeaders &headers,
                                        const QByteArray &content);
    void FetchPriceChart_PageReceived(const QString &url, int httpStatus, const HttpHeaders &headers,
                                      const QByteArray &content);
    void cvPrice_Paint(Canvas *canvas, QPainter &painter);
    void pbHelp_Action();
    void pbGraph_Action();
    void FetchYahooData_PageReceived(const QString &url, int httpStatus, const HttpHeaders &headers,
                                     const QByteArray &content);

    // The menu entries, looked up by name in the window's menu bar.
    QAction *mHelp() const;
    QAction *mAbout() const;
    QAction *mHelpSep1() const;
    QAction *mProgramFolder() const;
    QAction *mAppData() const;
    QAction *EditMenu() const;
    QAction *EditSelectAll() const;
    QAction *UntitledMenu0() const;
    QAction *EditClear() const;
    QAction *EditPaste() const;
    QAction *EditCopy() const;
    QAction *EditCut() const;
    QAction *UntitledMenu1() const;
    QAction *EditUndo() const;
    QAction *FileMenu() const;
    QAction *FileQuit() const;
    QAction *UntitledSeparator0() const;
    QAction *mYahoo() const;
    QAction *UntitledSeparator2() const;
    QAction *mSettings() const;
    QAction *UntitledSeparator1() const;
    QAction *mSaveData() const;
    QAction *mOpenData() const;
    QAction *UntitledSeparator() const;
    QAction *NewTavrin() const;

    void AddMenuHandlers();
    void Event_Open();
    void Event_Close();
    bool mOpenData_Action();
    bool mSaveData_Action();
    double Highest(int first, int last) const;
    void LoadFile();
    double Lowest(int first, int last) const;
    double Square(double x) const;
    void GraphFDI();
    void WriteFile();
    void FDI();
    void GraphPrice();
    QString ParseDate(const QString &dateText) const;
    void ParseYahooCSV();
    void Finish();
    void OpenDataFile();
    bool YahooFormat(const QString &dateText) const;

    // Today's date, for the price-history request (tests replace it).
    static std::function<QDate()> Today;

    // The status line's text at open and after a good series.
    static QString signalExplanation();
    // Top and left on the screen.
    int top() const;
    int left() const;
    void setTop(int top);
    void setLeft(int left);

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setStatus(const QString &text);
    int chosenInterval() const;
    void showChartReply(Canvas *canvas, const QByteArray &content, const QString &ioMessage,
                        const QString &otherMessage);

    bool m_opened = false;
    bool m_closed = false;
    Canvas *m_cvFractal = nullptr;
    MainFetchFractalChart *m_FetchFractalChart = nullptr;
    QLabel *m_stStatus = nullptr;
    MainFetchPriceChart *m_FetchPriceChart = nullptr;
    Canvas *m_cvPrice = nullptr;
    QPushButton *m_pbHelp = nullptr;
    QPushButton *m_pbGraph = nullptr;
    MainFetchYahooData *m_FetchYahooData = nullptr;
    QLineEdit *m_efSymbol = nullptr;
    QRadioButton *m_rbDaily = nullptr;
    QRadioButton *m_rbWeekly = nullptr;
    QRadioButton *m_rbMonthly = nullptr;
};
