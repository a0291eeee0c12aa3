// The main road: Graph, the price-history reply, the FDI and the chart requests.

#include "Main.h"

#include "Canvas.h"
#include "ChartRequest.h"
#include "Code.h"
#include "Desktop.h"
#include "Fdi.h"
#include "PriceHistory.h"
#include "ServiceHosts.h"
#include "TextFile.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

// Called once for each Graph press, in pbGraph_Action.
std::function<QDate()> Main::Today = [] { return QDate::currentDate(); };

// Radio buttons sharing a parent are exclusive, so at most one branch sets the value; None is left
// only when no button is checked.
int Main::chosenInterval() const
{
    Interval interval = Interval::None;
    if (m_rbDaily->isChecked())
        interval = Interval::Daily;
    if (m_rbWeekly->isChecked())
        interval = Interval::Weekly;
    if (m_rbMonthly->isChecked())
        interval = Interval::Monthly;
    return int(interval);
}

void Main::pbGraph_Action()
{
    const QDate today = Today();
    YahooData = true;
    const auto interval = Interval(chosenInterval());
    // Both backdrops are cleared first, so a fetch that fails leaves blank canvases rather than
    // the previous symbol's charts.
    m_cvPrice->setBackdrop(QImage());
    m_cvFractal->setBackdrop(QImage());
    m_stStatus->setText(QStringLiteral("Fetching data from Yahoo! Finance for ") + m_efSymbol->text()
                        + QStringLiteral("..."));
    // Paints at once rather than waiting for the event loop, so the fetching text shows before the
    // request starts.
    repaint();
    m_FetchYahooData->Get(PriceHistoryUrl(Hosts().finance, m_efSymbol->text(), interval, today));
}

// Runs the whole chain on the reply: save it to temp.txt, parse it into DateArray and PriceArray,
// compute FDIArray, then post the price and FDI chart requests, updating the status line at each
// step. ParseYahooCSV catches its own errors, so the later steps still run on whatever the arrays
// hold.
void Main::FetchYahooData_PageReceived(const QString &, int, const HttpHeaders &, const QByteArray &content)
{
    try {
        const FileRef file = Code::AppDataFolder.fileInside(QStringLiteral("temp.txt"));
        if (file.isNull()) {
            SystemBeep();
            ShowAlert(QStringLiteral("Couldn't create temporary data file in application data folder."));
            return;
        }
        setStatus(QStringLiteral("Saving data..."));
        WriteNewFile(file, content);
        // ParseYahooCSV reads fInput and removes the temp file when it is done.
        fInput = file;
        ParseYahooCSV();
        FDI();
        GraphPrice();
        GraphFDI();
        Finish();
    } catch (const IoError &) {
        ShowAlert(QStringLiteral("FetchYahooData.PageReceived couldn't open file."));
    } catch (...) {
        ShowAlert(QStringLiteral("Unknown error in FetchYahooData.PageReceived."));
    }
}

void Main::ParseYahooCSV()
{
    try {
        if (fInput.isNull())
            return;
        setStatus(QStringLiteral("Parsing data..."));
        DateArray.clear();
        PriceArray.clear();
        TextReader reader = TextReader::open(fInput);
        ParsedHistory parsed = ParsePriceHistory(reader);
        DateArray = std::move(parsed.dates);
        PriceArray = std::move(parsed.prices);
        // When parsing ended at a short row, the rows read before it stay in the arrays and the
        // user is asked to check the symbol.
        if (parsed.stop == ParsedHistory::Stop::ShortRow) {
            SystemBeep();
            ShowAlert(QStringLiteral("Couldn't retrieve data for ") + m_efSymbol->text()
                      + QStringLiteral(". Please check symbol on Yahoo Finance."));
        }
        // An exception before this line leaves the temporary file in place.
        fInput.remove();
    } catch (const IoError &) {
        ShowAlert(QStringLiteral("ParseYahooCSV couldn't open file"));
    } catch (...) {
        ShowAlert(QStringLiteral("Unknown error in ParseYahooCSV()"));
    }
}

void Main::FDI()
{
    setStatus(QStringLiteral("Calculating Fractal Dimension Index values..."));
    FDIArray.clear();
    // Finish reads SparseData to choose the status text.
    SparseData = IsSparseSeries(PriceArray.size());
    FDIArray = ComputeFdi(PriceArray, Code::N);
}

// Returns 0.0 when first is not a valid index or last is past the end; with 5 prices, Highest(0,
// 5) gives 0.0.
double Main::Highest(int first, int last) const
{
    if (first < 0 || first >= int(PriceArray.size()) || last >= int(PriceArray.size()))
        return 0.0;
    return ::Highest(PriceArray.data(), first, last);
}

double Main::Lowest(int first, int last) const
{
    if (first < 0 || first >= int(PriceArray.size()) || last >= int(PriceArray.size()))
        return 0.0;
    return ::Lowest(PriceArray.data(), first, last);
}

double Main::Square(double x) const
{
    return ::Square(x);
}

void Main::GraphPrice()
{
    // Needs at least two prices. With one price, size()-1 is 0 and the chart is skipped; the int
    // cast makes an empty vector give -1 instead of wrapping around.
    if (int(PriceArray.size()) - 1 < 1)
        return;
    setStatus(QStringLiteral("Formatting data for price chart..."));
    // The title is the symbol for Yahoo data, and otherwise the file name up to its first dot.
    const QString title = PriceChartTitle(YahooData, m_efSymbol->text(), fInput.name());
    const QString url = PriceChartUrl(Hosts().chart, PriceArray, title);
    setStatus(QStringLiteral("Sending price data to the Google Chart API..."));
    // The query carries every value, and the image comes back through
    // FetchPriceChart_PageReceived.
    m_FetchPriceChart->Post(url);
}

void Main::GraphFDI()
{
    if (int(PriceArray.size()) - 1 < 1)
        return;
    setStatus(QStringLiteral("Formatting FDI data for the Google Chart API..."));
    // Labels follow the chosen interval: a Yahoo daily date becomes the month name and the day,
    // and a weekly or monthly one becomes the month name and the two-digit year.
    const QString url = FdiChartUrl(Hosts().chart, DateArray, FDIArray, YahooData, Interval(chosenInterval()));
    setStatus(QStringLiteral("Sending FDI data to the Google Chart API..."));
    m_FetchFractalChart->Post(url);
}

// Reads the radio buttons when called, not when the data was fetched.
QString Main::ParseDate(const QString &dateText) const
{
    return ::ParseDate(dateText, YahooData, Interval(chosenInterval()));
}

// True when the text has at least 8 characters and dashes at index 4 and 7, as in YYYY-MM-DD.
bool Main::YahooFormat(const QString &dateText) const
{
    return ::YahooFormat(dateText);
}
