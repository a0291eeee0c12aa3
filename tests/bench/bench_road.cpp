// Times the chart window's road in-process against the stand-in services:
// from the moment the stand-in hands the price-history reply to its socket
// to the moment the second chart request of that road has arrived at it.
// Usage: tavrin-bench-road [runs]

#include "App.h"
#include "Canvas.h"
#include "Main.h"
#include "Program.h"
#include "ServiceHosts.h"
#include "StandInServices.h"
#include "TestSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Warm-up presses are checked like the rest, but their times are dropped before the statistics.
constexpr int kWarmUpRuns = 5;

// One Graph press; false when the road did not end in two charts.
bool runRoad(Main *window)
{
    // Blocks until both chart clients signal RequestEnded or the timeout fires; the press and all
    // network work run inside exec().
    QEventLoop loop;
    int chartsEnded = 0;
    const auto chartEnded = [&] {
        if (++chartsEnded == 2)
            loop.quit();
    };
    // Connected before the click, so an end signalled during the click still counts.
    const QMetaObject::Connection price =
        QObject::connect(window->FetchPriceChart(), &HttpClient::RequestEnded, &loop, chartEnded);
    const QMetaObject::Connection fractal =
        QObject::connect(window->FetchFractalChart(), &HttpClient::RequestEnded, &loop, chartEnded);
    // A stalled road quits the loop after ten seconds and makes this return false.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    window->pbGraph()->click();
    loop.exec();
    QObject::disconnect(price);
    QObject::disconnect(fractal);
    // RequestEnded counts ends, not successes, so both canvases must also hold a backdrop.
    return chartsEnded == 2 && !window->cvPrice()->backdrop().isNull() && !window->cvFractal()->backdrop().isNull();
}

// Linear interpolation between neighbouring ranks of an ascending, non-empty list. Four values
// with p = 0.25 give position 0.75, so the result is sorted[0] + 0.75 × (sorted[1] − sorted[0]);
// at p = 1 the upper index is clamped.
double percentile(const std::vector<double> &sorted, double p)
{
    const double position = p * double(sorted.size() - 1);
    const auto below = std::size_t(position);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (position - double(below));
}

} // namespace

int main(int argc, char **argv)
{
    // atoi gives 0 for non-numeric text, so that also lands in the usage error.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
    if (runs < 1) {
        std::fprintf(stderr, "usage: tavrin-bench-road [runs]\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    }
    QTemporaryDir runtime; // made with mode 0700, as Qt wants it
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication application(argc, argv);

    TempDataHome home;
    RecordingDesktop desktop;
    StandInServices services;
    if (!services.start()) {
        std::fprintf(stderr, "stand-in services: %s\n", qPrintable(services.errorString()));
        return 1;
    }
    Hosts().finance = services.financeHost();
    Hosts().chart = services.chartHost();
    Hosts().maker = services.makerHost();
    Hosts().financeCaFile = QStringLiteral(TAVRIN_SERVICES_CA_FILE);
    // Every run sees the same date from Main::Today.
    Main::Today = [] { return QDate(2011, 3, 5); };

    Clock::time_point replySent;
    Clock::time_point secondChart;
    int chartsSinceReply = 0;
    // A price-history reply starts the timing and restarts the chart count at 0.
    QObject::connect(&services, &StandInServices::replied, [&](const StandInServices::Request &request) {
        if (request.target.startsWith("/table.csv?")) {
            replySent = Clock::now();
            chartsSinceReply = 0;
        }
    });
    // Only the second chart request after that reply stamps the end time.
    QObject::connect(&services, &StandInServices::requestArrived, [&](const StandInServices::Request &request) {
        if (request.target.startsWith("/chart?") && ++chartsSinceReply == 2)
            secondChart = Clock::now();
    });

    Program::Startup();
    App::instance()->Event_Open();
    Main *window = Main::DefaultInstance();
    window->efSymbol()->setText(QStringLiteral("AAPL"));

    std::vector<double> ms;
    for (int run = 0; run < kWarmUpRuns + runs; ++run) {
        // Starting at -1 makes a run whose price reply never went out fail the check below. Two
        // chart requests alone leave the count at 1, and a third after the reply makes it 3.
        chartsSinceReply = -1; // until this run's price reply goes out
        if (!runRoad(window) || chartsSinceReply != 2 || !desktop.alerts.isEmpty()) {
            std::fprintf(stderr, "run %d: the road did not end in two charts (%s)\n", run,
                         qPrintable(desktop.alerts.join(QStringLiteral("; "))));
            return 1;
        }
        // Keeps exactly `runs` samples, at least one, as percentile needs.
        if (run >= kWarmUpRuns)
            ms.push_back(std::chrono::duration<double, std::milli>(secondChart - replySent).count());
    }
    ResetProgramState();

    std::sort(ms.begin(), ms.end());
    std::printf("price reply sent -> second chart request arrived, AAPL daily, %d runs\n", runs);
    std::printf("median %.2f ms; quartiles %.2f .. %.2f ms; min %.2f ms; max %.2f ms\n", percentile(ms, 0.5),
                percentile(ms, 0.25), percentile(ms, 0.75), ms.front(), ms.back());
    return 0;
}
