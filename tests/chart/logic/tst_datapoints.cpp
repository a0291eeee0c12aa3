/*
 * Checks ReadDataPoints over a TextReader built from raw bytes: each row gives the dates and
 * prices it should produce and where reading must stop. The two lists are filled side by side, so
 * both are compared.
 */
#include "DataFile.h"
#include "TextFile.h"

#include <QtTest>

#include <vector>

class TestDataPoints : public QObject
{
    Q_OBJECT

private slots:
    // A line is a date, a TAB and a price, and any further column is ignored. LF, CR and CR LF all
    // end a line, and a last line without one is still read. The first blank line, line without a
    // TAB, or empty date ends reading and drops every line after it, which is why a header without
    // a TAB yields nothing. A price that is no number reads as 0 and keeps its row.
    void readerStopRules_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<std::vector<double>>("prices");
        QTest::newRow("saved three columns") << QByteArray("d1\t1.5\t0.0000\nd2\t2\t1.4321\n")
                                             << QStringList{"d1", "d2"} << std::vector<double>{1.5, 2};
        QTest::newRow("two columns") << QByteArray("d1\t1.5\nd2\t2\n") << QStringList{"d1", "d2"}
                                     << std::vector<double>{1.5, 2};
        QTest::newRow("no line end at the end") << QByteArray("d1\t1\nd2\t2") << QStringList{"d1", "d2"}
                                                << std::vector<double>{1, 2};
        QTest::newRow("CR line ends") << QByteArray("d1\t1\rd2\t2\r") << QStringList{"d1", "d2"}
                                      << std::vector<double>{1, 2};
        QTest::newRow("CR LF line ends") << QByteArray("d1\t1\r\nd2\t2\r\n") << QStringList{"d1", "d2"}
                                         << std::vector<double>{1, 2};
        QTest::newRow("header without a TAB") << QByteArray("Date Price\nd1\t1\n") << QStringList()
                                              << std::vector<double>();
        QTest::newRow("blank line stops") << QByteArray("d1\t1\n\nd2\t2\n") << QStringList{"d1"}
                                          << std::vector<double>{1};
        QTest::newRow("line without a TAB stops") << QByteArray("d1\t1\nd2 2\nd3\t3\n") << QStringList{"d1"}
                                                  << std::vector<double>{1};
        QTest::newRow("empty date stops") << QByteArray("d1\t1\n\t2\nd3\t3\n") << QStringList{"d1"}
                                          << std::vector<double>{1};
        QTest::newRow("a lone line end") << QByteArray("\n") << QStringList() << std::vector<double>();
        QTest::newRow("price that is no number") << QByteArray("d1\tn/a\nd2\t\n") << QStringList{"d1", "d2"}
                                                 << std::vector<double>{0, 0};
        // The date bytes are decoded as Mac Roman, so this row's non-ASCII byte must come out as
        // é.
        QTest::newRow("Mac Roman date") << QByteArray("F\x8e" "vrier\t1\n") << QStringList{QStringLiteral("F\u00e9vrier")}
                                        << std::vector<double>{1};
    }
    void readerStopRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, dates);
        QFETCH(std::vector<double>, prices);
        TextReader reader = TextReader::fromBytes(content);
        QStringList readDates;
        std::vector<double> readPrices;
        ReadDataPoints(reader, readDates, readPrices);
        QCOMPARE(readDates, dates);
        QCOMPARE(readPrices, prices);
    }
};

QTEST_APPLESS_MAIN(TestDataPoints)
#include "tst_datapoints.moc"
