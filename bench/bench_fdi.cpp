// Times ComputeFdi over a long random-walk series and prints ns per price.
// Usage: tavrin-bench-fdi [prices] [repetitions]

#include "Fdi.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::vector<double> randomWalk(std::size_t count)
{
    // The fixed seed gives every run the same series, so checksums can be compared between builds.
    std::mt19937_64 generator(20110305);
    std::normal_distribution<double> change(0.0, 0.01);
    std::vector<double> prices(count);
    double price = 100.0;
    for (double &p : prices) {
        // Each step multiplies the price by a normal change with a 1% standard deviation, starting
        // from 100.
        price *= 1.0 + change(generator);
        p = price;
    }
    return prices;
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    // strtoull and atoi both give 0 for text that is not a number, so bad arguments reach the
    // usage message.
    if (count < 1 || repetitions < 1) {
        std::fprintf(stderr, "usage: tavrin-bench-fdi [prices] [repetitions]\n");
        return 2;
    }
    const std::vector<double> prices = randomWalk(count);
    // The output buffer is allocated once, so the timings leave out allocation.
    std::vector<double> out(count);

    std::printf("ComputeFdi, %zu prices, best of %d runs\n", count, repetitions);
    for (const std::int32_t n : {30, 300}) {
        double best = 0.0;
        double checksum = 0.0;
        for (int run = 0; run < repetitions; ++run) {
            const auto start = std::chrono::steady_clock::now();
            ComputeFdi(prices.data(), prices.size(), n, out.data());
            const auto stop = std::chrono::steady_clock::now();
            const double ns = std::chrono::duration<double, std::nano>(stop - start).count();
            best = run == 0 ? ns : std::min(best, ns);
            // Summing the last output keeps the result in use. The printed figure is its average
            // over the runs.
            checksum += out.back();
        }
        std::printf("N = %3d: %8.1f ns per price (checksum %.6f)\n", int(n), best / double(count),
                    checksum / repetitions);
    }
    return 0;
}
