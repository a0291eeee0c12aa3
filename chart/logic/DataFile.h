#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class FileRef;
class TextReader;

// Data files: one line per point, date TAB price TAB FDI, no header.

// One line, without its line end: the date as held, the price in its plain
// text form and the FDI as "##0.0000".
QString DataFileLine(const QString &date, double price, double fdi);

// Writes one line per point, as far as all three series reach. The chosen file
// is replaced only once every line has been written, so a failure leaves the
// old file as it was; in a folder that allows no new files an existing,
// writable file is written in place instead. Raises IoError carrying the
// reason.
void WriteDataFile(const FileRef &file, const QStringList &dates, const std::vector<double> &prices,
                   const std::vector<double> &fdis);

// Appends the points of the reader's lines to dates and prices. Reading stops
// at the first line with fewer than two TAB-separated fields or an empty date;
// fields after the price are ignored.
void ReadDataPoints(TextReader &reader, QStringList &dates, std::vector<double> &prices);
