/*
 * Checks ComputeFdi, Highest, Lowest and IsSparseSeries from Fdi.h against hand-worked tables and
 * two independent recomputations. The table cases fix exact values for short series: zero for
 * indices below N, and minus infinity for flat windows. Other values are checked to six decimals.
 * stepByStepFdi must match ComputeFdi bit for bit on the AAPL.csv history and on a stepped copy of
 * it. referenceFdi sums in another order and in long double, and must agree within 1e-12.
 * historyPrices loads the fixture through TextReader and ParsePriceHistory, so a parser change can
 * move these tests too.
 */
#include "Fdi.h"
#include "PriceHistory.h"
#include "TestFiles.h"
#include "TextFile.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Expected value for windows whose highest equals their lowest: the path length stays 0, and
// log(0) gives minus infinity in both recomputations.
const double minusInfinity = -std::numeric_limits<double>::infinity();

std::vector<double> toVector(const QList<double> &list)
{
    return std::vector<double>(list.cbegin(), list.cend());
}

// Written from the formula rather than the loop: forward sum, extremes from
// the standard algorithms, one logarithm of 2 * length, all in long double.
std::vector<long double> referenceFdi(const std::vector<double> &prices, int n)
{
    // Indices below n stay 0. Callers pass only positive n, because size_t(n) is used as the loop
    // start.
    std::vector<long double> result(prices.size(), 0.0L);
    for (std::size_t i = std::size_t(n); i < prices.size(); ++i) {
        // The window is the n prices ending at i inclusive; with n = 4 and i = 4 it spans indices
        // 1 to 4.
        const auto first = prices.begin() + std::ptrdiff_t(i) - n + 1;
        const auto end = prices.begin() + std::ptrdiff_t(i) + 1;
        const long double high = *std::max_element(first, end);
        const long double low = *std::min_element(first, end);
        long double length = 0.0L;
        if (high > low) {
            const auto y = [&](std::size_t j) { return (prices[j] - low) / (high - low); };
            // Segments join y(j) to y(j+1) for j up to i - 2, so the newest price i sets the range
            // but is not on the path. In the worked example at i = 4, the path runs through 12,
            // 11, 13, scaled to 0.25, 0, 0.5 over the range 11 to 15.
            for (std::size_t j = i - std::size_t(n) + 1; j + 2 <= i; ++j)
                length += std::sqrt((y(j) - y(j + 1)) * (y(j) - y(j + 1)) + 1.0L / (n * (long double)n));
        }
        // With segments of sqrt(0.125) and sqrt(0.3125) the length is about 0.9126, and with n = 4
        // this gives 1 + ln(1.8252) / ln 8 ≈ 1.289336, the worked example's value at index 4.
        result[i] = 1.0L + std::log(2.0L * length) / std::log(2.0L * n);
    }
    return result;
}

// The computation written out plainly: 32-bit indices, Highest and Lowest per
// window, every constant recomputed in the loop. The fast one must give the
// same bits.
std::vector<double> stepByStepFdi(const std::vector<double> &prices, std::int32_t n)
{
    std::vector<double> result;
    const double *p = prices.data();
    // The bounds, including i - n + 1, are computed in std::int32_t throughout, and indices up to
    // n - 1 get 0.
    for (std::int32_t i = 0; i <= std::int32_t(prices.size()) - 1; ++i) {
        if (i <= n - 1) {
            result.push_back(0.0);
            continue;
        }
        const double high = Highest(p, i - n + 1, i);
        const double low = Lowest(p, i - n + 1, i);
        double length = 0.0;
        double prev = 0.0;
        // Walks from i - 1 down to the window start, so segments are added newest first, the
        // reverse of referenceFdi; the first visited j only sets prev. The sums can therefore
        // differ from the reference in the last bits, so this version is the one compared bit for
        // bit.
        for (std::int32_t j = i - 1; j >= i - n + 1; --j) {
            // When the window is flat no y is formed, so length stays 0 instead of dividing by
            // zero.
            if (high - low > 0) {
                const double y = (p[j] - low) / (high - low);
                if (j < i - 1)
                    length = length + std::sqrt(Square(y - prev) + 1.0 / Square(double(n)));
                prev = y;
            }
        }
        // log(length) + log(2) rather than log(2 * length): the two forms can round differently,
        // and the bitwise comparison depends on this exact form.
        result.push_back(1.0 + (std::log(length) + std::log(2.0)) / std::log(double(2 * n)));
    }
    return result;
}

std::vector<double> historyPrices()
{
    TextReader reader = TextReader::open(FileRef::fromAbsolutePath(fixturePath(QStringLiteral("AAPL.csv"))));
    return ParsePriceHistory(reader).prices;
}

} // namespace

class TestFdi : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void priceOutsideWindow();
    void extremes_data();
    void extremes();
    void sparseSeries_data();
    void sparseSeries();
    void sameBitsAsStepByStep_data();
    void sameBitsAsStepByStep();
    void realHistoryMatchesIndependentRecomputation_data();
    void realHistoryMatchesIndependentRecomputation();
};

void TestFdi::values_data()
{
    QTest::addColumn<QList<double>>("prices");
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<double>>("expected");

    // Index 4 is traced in referenceFdi; index 5 uses the window 11, 13, 15, 14, again with range
    // 11 to 15.
    QTest::newRow("worked example") << QList<double>{10, 12, 11, 13, 15, 14} << 4
                                    << QList<double>{0, 0, 0, 0, 1.289336, 1.386988};
    QTest::newRow("empty series") << QList<double>{} << 30 << QList<double>{};
    QTest::newRow("N equals the count") << QList<double>{10, 12, 11, 13} << 4 << QList<double>{0, 0, 0, 0};
    QTest::newRow("N above the count") << QList<double>{10, 12, 11} << 30 << QList<double>{0, 0, 0};
    // y3 = y2 = y1 = 0: two segments of 1/4, length 0.5, ln 0.5 + ln 2 = 0.
    QTest::newRow("only the newest price differs") << QList<double>{10, 10, 10, 10, 12} << 4
                                                   << QList<double>{0, 0, 0, 0, 1.0};
    QTest::newRow("flat window") << QList<double>{12, 10, 10, 10, 10} << 4
                                 << QList<double>{0, 0, 0, 0, minusInfinity};
    // With N = 2 the path has a single point, so length is 0 and every index from 2 on is minus
    // infinity.
    QTest::newRow("N of 2 has no segment") << QList<double>{1, 2, 3, 5} << 2
                                           << QList<double>{0, 0, minusInfinity, minusInfinity};
    QTest::newRow("N of 1 is always flat") << QList<double>{1, 2, 3} << 1
                                           << QList<double>{0, minusInfinity, minusInfinity};
    QTest::newRow("N of 3 has one segment") << QList<double>{1, 2, 4, 3} << 3
                                            << QList<double>{0, 0, 0, 1.0 + std::log(2.0 * std::sqrt(10.0 / 9.0)) / std::log(6.0)};
    // Window sizes of zero or below, down to the smallest int, must give zero at every index.
    QTest::newRow("N of 0") << QList<double>{10, 12, 11, 13} << 0 << QList<double>{0, 0, 0, 0};
    QTest::newRow("negative N") << QList<double>{10, 12, 11, 13} << -5 << QList<double>{0, 0, 0, 0};
    QTest::newRow("most negative N") << QList<double>{10, 12} << std::numeric_limits<int>::min()
                                     << QList<double>{0, 0};
}

void TestFdi::values()
{
    QFETCH(QList<double>, prices);
    QFETCH(int, n);
    QFETCH(QList<double>, expected);

    const std::vector<double> fdi = ComputeFdi(toVector(prices), n);
    QCOMPARE(fdi.size(), std::size_t(expected.size()));
    for (std::size_t i = 0; i < fdi.size(); ++i) {
        const double want = expected[qsizetype(i)];
        // Zeros, whole results and infinities are exact; the rest to six decimals.
        const bool exact = want == std::floor(want) || std::isinf(want);
        // 5e-7 accepts any value that rounds to the six listed decimals.
        const bool ok = exact ? fdi[i] == want : std::abs(fdi[i] - want) < 5e-7;
        QVERIFY2(ok, qPrintable(QStringLiteral("index %1: %2, expected %3")
                                    .arg(i).arg(fdi[i], 0, 'g', 17).arg(want, 0, 'g', 17)));
    }
}

void TestFdi::priceOutsideWindow()
{
    // The worked example with its oldest price, outside every window, moved far away.
    const std::vector<double> example = ComputeFdi(std::vector<double>{10, 12, 11, 13, 15, 14}, 4);
    const std::vector<double> moved = ComputeFdi(std::vector<double>{1000, 12, 11, 13, 15, 14}, 4);
    // QCOMPARE on std::vector compares element by element with ==, so the price outside every
    // window must change nothing at all.
    QCOMPARE(moved, example);
}

void TestFdi::extremes_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<double>("highest");
    QTest::addColumn<double>("lowest");

    QTest::newRow("whole range") << 0 << 5 << 9.0 << 1.0;
    QTest::newRow("inner range") << 1 << 3 << 4.0 << 1.0;
    QTest::newRow("one price") << 2 << 2 << 4.0 << 4.0;
    // The expected values say both functions then return prices[first], here prices[4] = 9.
    QTest::newRow("last before first gives the first") << 4 << 1 << 9.0 << 9.0;
}

void TestFdi::extremes()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(double, highest);
    QFETCH(double, lowest);
    const double prices[] = {3, 1, 4, 1, 9, 2};
    QCOMPARE(Highest(prices, first, last), highest);
    QCOMPARE(Lowest(prices, first, last), lowest);
}

void TestFdi::sparseSeries_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("sparse");
    QTest::newRow("empty") << 0 << true;
    QTest::newRow("50 prices") << 50 << true;
    // The boundary lies between 50 and 51 prices: 50 or fewer count as sparse.
    QTest::newRow("51 prices") << 51 << false;
}

void TestFdi::sparseSeries()
{
    QFETCH(int, count);
    QFETCH(bool, sparse);
    QCOMPARE(IsSparseSeries(std::size_t(count)), sparse);
}

void TestFdi::sameBitsAsStepByStep_data()
{
    QTest::addColumn<bool>("steps"); // a series with flat stretches, or the real history
    QTest::addColumn<int>("n");
    // N of 1 to 4 can fit inside a seven-price step and so produce flat windows, which give minus
    // infinity; 30 and 300 cannot.
    for (const int n : {1, 2, 3, 4, 30, 300}) {
        QTest::addRow("history, N %d", n) << false << n;
        QTest::addRow("steps, N %d", n) << true << n;
    }
}

void TestFdi::sameBitsAsStepByStep()
{
    QFETCH(bool, steps);
    QFETCH(int, n);
    std::vector<double> prices = historyPrices();
    if (steps) {
        // Each price held for 7 days: windows of up to 7 are sometimes flat.
        for (std::size_t i = 0; i < prices.size(); ++i)
            prices[i] = prices[i - i % 7];
    }
    const std::vector<double> fdi = ComputeFdi(prices, n);
    const std::vector<double> expected = stepByStepFdi(prices, n);
    QCOMPARE(fdi.size(), expected.size());
    for (std::size_t i = 0; i < fdi.size(); ++i) {
        // memcmp compares the stored bits, so a difference in the last place, or in the sign of a
        // zero, fails where == would pass.
        QVERIFY2(std::memcmp(&fdi[i], &expected[i], sizeof(double)) == 0,
                 qPrintable(QStringLiteral("index %1: %2 vs %3")
                                .arg(i)
                                .arg(fdi[i], 0, 'g', 17)
                                .arg(expected[i], 0, 'g', 17)));
    }
}

void TestFdi::realHistoryMatchesIndependentRecomputation_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("N 30") << 30;
    QTest::newRow("N 300") << 300;
    QTest::newRow("N 3") << 3;
}

void TestFdi::realHistoryMatchesIndependentRecomputation()
{
    QFETCH(int, n);
    const std::vector<double> prices = historyPrices();
    // The recomputation below relies on the fixture holding all 3175 rows.
    QCOMPARE(prices.size(), std::size_t(3175));

    const std::vector<double> fdi = ComputeFdi(prices, n);
    const std::vector<long double> reference = referenceFdi(prices, n);
    QCOMPARE(fdi.size(), prices.size());
    for (std::size_t i = 0; i < fdi.size(); ++i) {
        // Flat windows are minus infinity in the reference; the difference check would otherwise
        // compute infinity minus infinity.
        if (std::isinf(reference[i])) {
            QVERIFY2(fdi[i] == minusInfinity, qPrintable(QString::number(i)));
            continue;
        }
        const long double difference = std::abs((long double)fdi[i] - reference[i]);
        QVERIFY2(difference < 1e-12L, qPrintable(QStringLiteral("index %1: %2 vs %3")
                                                     .arg(i)
                                                     .arg(fdi[i], 0, 'g', 17)
                                                     .arg(double(reference[i]), 0, 'g', 17)));
    }
    // Index n is the first real value.
    QCOMPARE(fdi[std::size_t(n) - 1], 0.0);
    QVERIFY(fdi[std::size_t(n)] > 1.0 && fdi[std::size_t(n)] < 2.0);
}

QTEST_APPLESS_MAIN(TestFdi)
#include "tst_fdi.moc"
