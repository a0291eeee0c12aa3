#include "Fdi.h"

#include <algorithm>
#include <cmath>

namespace {

// Square's body, visible to the loop below: the exported function may not be
// inlined into it in position-independent code.
inline double SquareOf(double x)
{
    return std::pow(x, 2.0);
}

// One pass for both extremes. Each keeps its own left-to-right fold with a
// strict comparison, exactly as Highest and Lowest do, so the results are the
// same; running the two folds side by side only halves the loop overhead.
inline void WindowExtremes(const double *window, std::size_t size, double &highest, double &lowest)
{
    double high = window[0];
    double low = window[0];
    for (std::size_t k = 1; k < size; ++k) {
        const double p = window[k];
        if (p > high)
            high = p;
        if (p < low)
            low = p;
    }
    highest = high;
    lowest = low;
}

} // namespace

double Square(double x)
{
    return SquareOf(x);
}

double Highest(const double *prices, int first, int last)
{
    double result = prices[first];
    for (int k = first + 1; k <= last; ++k) {
        if (prices[k] > result)
            result = prices[k];
    }
    return result;
}

double Lowest(const double *prices, int first, int last)
{
    double result = prices[first];
    for (int k = first + 1; k <= last; ++k) {
        if (prices[k] < result)
            result = prices[k];
    }
    return result;
}

bool IsSparseSeries(std::size_t count)
{
    return count < 51;
}

void ComputeFdi(const double *prices, std::size_t count, std::int32_t n, double *out)
{
    // Without a window of at least one price there is nothing to measure, and
    // the window's first index would lie past the newest price.
    if (n < 1) {
        std::fill(out, out + count, 0.0);
        return;
    }

    const std::size_t size = std::size_t(n);
    // Loop invariants, hoisted: each is the very value the loop would compute.
    const double segmentWidthSquared = 1.0 / SquareOf(double(n));
    const double logTwo = std::log(2.0);
    const double logTwoN = std::log(double(2 * std::int64_t(n)));

    const std::size_t zeros = std::min(count, size);
    std::fill(out, out + zeros, 0.0);

    for (std::size_t i = size; i < count; ++i) {
        const double *window = prices + (i - size + 1); // window[size - 1] is prices[i]
        double high;
        double low;
        WindowExtremes(window, size, high, low);

        // Segments join the normalised prices from the second newest back to
        // the oldest of the window; the newest price only sets the scale.
        double length = 0.0;
        const double range = high - low;
        if (range > 0 && size >= 2) {
            double prev = (window[size - 2] - low) / range;
            for (std::size_t j = size - 2; j-- > 0;) {
                const double y = (window[j] - low) / range;
                length = length + std::sqrt(SquareOf(y - prev) + segmentWidthSquared);
                prev = y;
            }
        }
        out[i] = 1.0 + (std::log(length) + logTwo) / logTwoN;
    }
}

std::vector<double> ComputeFdi(const std::vector<double> &prices, std::int32_t n)
{
    std::vector<double> result(prices.size());
    ComputeFdi(prices.data(), prices.size(), n, result.data());
    return result;
}
