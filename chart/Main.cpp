#include "Main.h"

#include "About.h"
#include "Canvas.h"
#include "Code.h"
#include "DbConnection.h"
#include "Desktop.h"
#include "MenuBar1.h"
#include "Numbers.h"
#include "ServiceHosts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QValidator>

#include <algorithm>

namespace {

QPointer<Main> defaultWindow;

// Turns every typed letter into upper case.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
    void fixup(QString &input) const override { input = input.toUpper(); }
};

// Whether the user can reach the window to move it: its top edge band, the
// frame's top 20 pixel rows, lies over at least 100 pixels of width within
// one screen's available area.
bool topEdgeWithinReach(const QRect &frame)
{
    constexpr int bandHeight = 20;
    constexpr int usableWidth = 100;
    const QRect band(frame.topLeft(), QSize(frame.width(), bandHeight));
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() || std::any_of(screens.cbegin(), screens.cend(), [&band](const QScreen *screen) {
               const QRect shown = band.intersected(screen->availableGeometry());
               return shown.height() >= bandHeight && shown.width() >= usableWidth;
           });
}

// Generous bounds: a daily history from 2000 to today is under 1 MB and a
// chart image under 100 KB.
constexpr qint64 kMegabyte = 1024 * 1024;
constexpr qint64 kPriceHistoryLimit = 16 * kMegabyte;
constexpr qint64 kChartImageLimit = 2 * kMegabyte;

// A reply over one of its client's limits is dropped with an alert; service
// is named as the status line names it.
void alertWhenDropped(HttpClient *client, const QString &service)
{
    QObject::connect(client, &HttpClient::ReplyTooLarge, client, [service](const QString &, qint64 limit) {
        ShowAlert(QStringLiteral("The reply from %1 was larger than %2 MB and was dropped.")
                      .arg(service)
                      .arg(limit / kMegabyte));
    });
    QObject::connect(client, &HttpClient::HeadersTooLarge, client, [service](const QString &) {
        ShowAlert(QStringLiteral("The reply from %1 had headers over %2 KB a line, %3 lines or %4 KB in all, "
                                 "and was dropped.")
                      .arg(service)
                      .arg(HttpReplyParser::MaxLineBytes / 1024)
                      .arg(HttpReplyParser::MaxHeaderLines)
                      .arg(HttpReplyParser::MaxHeadBytes / 1024));
    });
}

} // namespace

MainFetchFractalChart::MainFetchFractalChart(QObject *parent) : HttpClient(parent)
{
    setReplyLimit(kChartImageLimit);
}

MainFetchPriceChart::MainFetchPriceChart(QObject *parent) : HttpClient(parent)
{
    setReplyLimit(kChartImageLimit);
}

MainFetchYahooData::MainFetchYahooData(QObject *parent) : HttpsClient(parent)
{
    setReplyLimit(kPriceHistoryLimit);
    if (!Hosts().financeCaFile.isEmpty())
        addExtraCaFile(Hosts().financeCaFile);
}

Main::Main()
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    AddMenuHandlers();
}

Main::~Main() = default;

Main *Main::DefaultInstance()
{
    if (!defaultWindow)
        defaultWindow = new Main();
    return defaultWindow;
}

void Main::CloseAll()
{
    // Collected first: deleting a window also deletes its own top-level
    // children (menu popups), which the list of top-level widgets still holds.
    QList<QPointer<Main>> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Main *>(widget))
            windows << window;
    }
    for (const QPointer<Main> &window : windows) {
        if (window) {
            window->close();
            delete window.data();
        }
    }
}

QString Main::signalExplanation()
{
    return QStringLiteral("An end-of-trend signal is given when the red FDI line drops to the purple line. "
                          "An end-of-range signal is triggered when the FDI rises to the blue line.");
}

void Main::Layout()
{
    setMenuBar(MenuBar1::DefaultInstance()->createMenuBarFor(this));
    setWindowTitle(QStringLiteral("Tavrin"));
    auto *content = new QWidget(this);
    content->setFixedSize(640, 480);
    setCentralWidget(content);
    // Not resizable: the window keeps the size of its content and menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Main::CreateControls()
{
    CreateControls0();
}

void Main::CreateControls0()
{
    QWidget *content = centralWidget();
    const auto place = [](QWidget *control, const char *name, int left, int top, int width, int height) {
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(left, top, width, height);
    };

    m_cvFractal = new Canvas(content);
    place(m_cvFractal, "cvFractal", 20, 268, 500, 150);
    connect(m_cvFractal, &Canvas::Paint, this, &Main::cvFractal_Paint);

    m_FetchFractalChart = new MainFetchFractalChart(this);
    m_FetchFractalChart->setObjectName(QStringLiteral("FetchFractalChart"));
    connect(m_FetchFractalChart, &HttpClient::PageReceived, this, &Main::FetchFractalChart_PageReceived);
    alertWhenDropped(m_FetchFractalChart, QStringLiteral("the Google Chart API"));

    m_stStatus = new QLabel(QStringLiteral("Status\ntext."), content);
    place(m_stStatus, "stStatus", 20, 434, 500, 34);
    m_stStatus->setWordWrap(true);
    m_stStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stStatus->setTextFormat(Qt::PlainText);
    m_stStatus->setTextInteractionFlags(Qt::NoTextInteraction);
    m_stStatus->setAutoFillBackground(true);
    QPalette statusPalette = m_stStatus->palette();
    statusPalette.setColor(QPalette::WindowText, Qt::black);
    m_stStatus->setPalette(statusPalette);
    m_stStatus->setFocusPolicy(Qt::NoFocus);
    m_stStatus->hide();

    m_FetchPriceChart = new MainFetchPriceChart(this);
    m_FetchPriceChart->setObjectName(QStringLiteral("FetchPriceChart"));
    connect(m_FetchPriceChart, &HttpClient::PageReceived, this, &Main::FetchPriceChart_PageReceived);
    alertWhenDropped(m_FetchPriceChart, QStringLiteral("the Google Chart API"));

    m_cvPrice = new Canvas(content);
    place(m_cvPrice, "cvPrice", 20, 20, 500, 250);
    connect(m_cvPrice, &Canvas::Paint, this, &Main::cvPrice_Paint);

    m_pbHelp = new QPushButton(QStringLiteral("Help"), content);
    place(m_pbHelp, "pbHelp", 540, 396, 80, 22);
    m_pbHelp->setAutoDefault(false);
    connect(m_pbHelp, &QPushButton::clicked, this, &Main::pbHelp_Action);

    m_pbGraph = new QPushButton(QStringLiteral("Graph"), content);
    place(m_pbGraph, "pbGraph", 540, 133, 80, 22);
    m_pbGraph->setDefault(true);
    connect(m_pbGraph, &QPushButton::clicked, this, &Main::pbGraph_Action);

    m_FetchYahooData = new MainFetchYahooData(this);
    m_FetchYahooData->setObjectName(QStringLiteral("FetchYahooData"));
    connect(m_FetchYahooData, &HttpClient::PageReceived, this, &Main::FetchYahooData_PageReceived);
    alertWhenDropped(m_FetchYahooData, QStringLiteral("Yahoo! Finance"));

    m_efSymbol = new QLineEdit(content);
    place(m_efSymbol, "efSymbol", 540, 23, 80, 22);
    m_efSymbol->setPlaceholderText(QStringLiteral("Symbol"));
    m_efSymbol->setAlignment(Qt::AlignLeft);

    m_rbDaily = new QRadioButton(QStringLiteral("Daily"), content);
    place(m_rbDaily, "rbDaily", 540, 57, 80, 20);
    m_rbDaily->setChecked(true);
    m_rbWeekly = new QRadioButton(QStringLiteral("Weekly"), content);
    place(m_rbWeekly, "rbWeekly", 540, 79, 80, 20);
    m_rbMonthly = new QRadioButton(QStringLiteral("Monthly"), content);
    place(m_rbMonthly, "rbMonthly", 540, 101, 80, 20);

    // Keyboard order: symbol, the radio buttons, Graph, Help. The focus chain
    // follows creation, so the two buttons made earlier go to its end
    // (QWidget::setTabOrder loses one of them in Qt 6.4 when moving it back).
    for (QPushButton *button : {m_pbGraph, m_pbHelp}) {
        button->setParent(nullptr);
        button->setParent(content);
        button->show();
    }
    m_efSymbol->setFocus();
}

void Main::setVisible(bool visible)
{
    // The Open event comes once, when the window is first shown, so that the
    // default window made before the settings were loaded still opens at the
    // stored position.
    if (visible && !m_opened) {
        m_opened = true;
        Event_Open();
    }
    QMainWindow::setVisible(visible);
}

int Main::top() const
{
    return pos().y();
}

int Main::left() const
{
    return pos().x();
}

void Main::setTop(int top)
{
    move(pos().x(), top);
}

void Main::setLeft(int left)
{
    move(left, pos().y());
}

void Main::setStatus(const QString &text)
{
    m_stStatus->setText(text);
    m_stStatus->repaint();
}

void Main::Event_Open()
{
    DbConnection db;
    // The price-history client always speaks TLS and verifies the server.
    setStatus(signalExplanation());
    m_stStatus->show();
    m_efSymbol->setValidator(new UpperCaseValidator(m_efSymbol));
    m_efSymbol->setText(QStringLiteral("AAPL"));
    m_efSymbol->setCursorPosition(std::min<int>(999, int(m_efSymbol->text().size())));

    db.setDatabaseFile(Code::fGlobalDB);
    if (!db.connect())
        return;
    const std::optional<DbRows> rows = db.sqlSelect(QStringLiteral("Select * from Settings"));
    if (!rows || !rows->hasRow())
        return;
    setTop(rows->columnInt(QStringLiteral("MainTop")));
    setLeft(rows->columnInt(QStringLiteral("MainLeft")));
    if (top() < 1)
        setTop(100);
    if (left() < 1)
        setLeft(100);
    // A place that leaves too little of the window on a screen (one was
    // unplugged, or the window was dragged nearly off) is out of reach.
    // Sized now: the window is not laid out before it is first shown.
    layout()->activate();
    if (!topEdgeWithinReach(frameGeometry())) {
        setTop(100);
        setLeft(100);
    }
}

void Main::Event_Close()
{
    if (top() <= 0 || height() <= 0)
        return;
    DbConnection db;
    db.setDatabaseFile(Code::fGlobalDB);
    if (!db.connect())
        return;
    db.sqlExecute(QStringLiteral("Update Settings Set MainTop='") + NumberToText(top()) + QStringLiteral("', ")
                  + QStringLiteral("MainLeft='") + NumberToText(left()) + QStringLiteral("'"));
    db.commit();
}

void Main::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        m_closed = true;
        Event_Close();
    }
    event->accept();
}

void Main::keyPressEvent(QKeyEvent *event)
{
    // Graph is the default button: Return presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_pbGraph->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Main::Finish()
{
    setStatus(SparseData ? QStringLiteral("There may not be enough data to plot the FDI.") : signalExplanation());
}

void Main::pbHelp_Action()
{
    OpenURL(About::ProductPageURL());
}

#define TAVRIN_MENU_ENTRY(name) \
    QAction *Main::name() const { return MenuBar1::DefaultInstance()->findEntry(QStringLiteral(#name)); }
TAVRIN_MENU_ENTRY(mHelp)
TAVRIN_MENU_ENTRY(mAbout)
TAVRIN_MENU_ENTRY(mHelpSep1)
TAVRIN_MENU_ENTRY(mProgramFolder)
TAVRIN_MENU_ENTRY(mAppData)
TAVRIN_MENU_ENTRY(EditMenu)
TAVRIN_MENU_ENTRY(EditSelectAll)
TAVRIN_MENU_ENTRY(UntitledMenu0)
TAVRIN_MENU_ENTRY(EditClear)
TAVRIN_MENU_ENTRY(EditPaste)
TAVRIN_MENU_ENTRY(EditCopy)
TAVRIN_MENU_ENTRY(EditCut)
TAVRIN_MENU_ENTRY(UntitledMenu1)
TAVRIN_MENU_ENTRY(EditUndo)
TAVRIN_MENU_ENTRY(FileMenu)
TAVRIN_MENU_ENTRY(FileQuit)
TAVRIN_MENU_ENTRY(UntitledSeparator0)
TAVRIN_MENU_ENTRY(mYahoo)
TAVRIN_MENU_ENTRY(UntitledSeparator2)
TAVRIN_MENU_ENTRY(mSettings)
TAVRIN_MENU_ENTRY(UntitledSeparator1)
TAVRIN_MENU_ENTRY(mSaveData)
TAVRIN_MENU_ENTRY(mOpenData)
TAVRIN_MENU_ENTRY(UntitledSeparator)
TAVRIN_MENU_ENTRY(NewTavrin)
#undef TAVRIN_MENU_ENTRY
