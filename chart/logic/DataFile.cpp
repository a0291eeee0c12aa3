#include "DataFile.h"

#include "FileRef.h"
#include "Numbers.h"
#include "TextFile.h"

#include <QSaveFile>

#include <algorithm>

QString DataFileLine(const QString &date, double price, double fdi)
{
    return date + QLatin1Char('\t') + NumberToText(price) + QLatin1Char('\t')
           + FormatNumber(fdi, QStringLiteral("##0.0000"));
}

void WriteDataFile(const FileRef &file, const QStringList &dates, const std::vector<double> &prices,
                   const std::vector<double> &fdis)
{
    const size_t points = std::min({size_t(dates.size()), prices.size(), fdis.size()});
    QString lines;
    for (size_t k = 0; k < points; ++k)
        lines += DataFileLine(dates.at(qsizetype(k)), prices[k], fdis[k]) + QLatin1Char('\n');
    // The same encoding the reader decodes.
    const QByteArray text = EncodeMacRoman(lines);

    // Unbuffered and in a loop: a short write (a full disk) then fails with its
    // reason here, where a buffered one would pass unnoticed at commit. Until
    // commit, everything goes to a temporary file that the destructor discards.
    // A folder that allows no new files has no room for that temporary file:
    // only then is the chosen file written in place, and only when it exists
    // and may be written (a missing or read-only one fails at open, untouched).
    QSaveFile out(file.absolutePath());
    out.setDirectWriteFallback(true);
    if (file.isNull() || !out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw IoError(out.errorString());
    for (qint64 done = 0; done < text.size();) {
        const qint64 written = out.write(text.constData() + done, text.size() - done);
        if (written <= 0)
            throw IoError(out.errorString());
        done += written;
    }
    if (!out.commit())
        throw IoError(out.errorString());
}

void ReadDataPoints(TextReader &reader, QStringList &dates, std::vector<double> &prices)
{
    do {
        const QStringList fields = reader.readLine().split(QLatin1Char('\t'));
        if (fields.size() < 2 || fields.at(0).isEmpty())
            return;
        dates.append(fields.at(0));
        prices.push_back(TextToNumber(fields.at(1)));
    } while (!reader.atEnd());
}
