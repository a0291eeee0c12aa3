// The main road: Graph, the price-history reply, the FDI and the chart requests.

#include "Main.h"

void Main::pbGraph_Action() {}
void Main::FetchYahooData_PageReceived(const QString &, int, const HttpHeaders &, const QByteArray &) {}
void Main::ParseYahooCSV() {}
void Main::FDI() {}
double Main::Highest(int, int) const { return 0; }
double Main::Lowest(int, int) const { return 0; }
double Main::Square(double x) const { return x * x; }
void Main::GraphPrice() {}
void Main::GraphFDI() {}
QString Main::ParseDate(const QString &) const { return {}; }
bool Main::YahooFormat(const QString &) const { return false; }
