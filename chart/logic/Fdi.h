#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fractal Dimension Index over a moving window of n prices (index 0 oldest).
// Each window is rescanned for its extremes and its length summed in a fixed
// order, so the values are reproducible to the last bit.

// Writes count values to out: 0.0 for the first n indices, then the FDI of the
// window ending at each price. A flat window, or n of 1 or 2, has length 0 and
// gives negative infinity. An n below 1 gives 0.0 everywhere.
void ComputeFdi(const double *prices, std::size_t count, std::int32_t n, double *out);
std::vector<double> ComputeFdi(const std::vector<double> &prices, std::int32_t n);

// The largest / smallest of prices[first..last]; prices[first] when last < first.
double Highest(const double *prices, int first, int last);
double Lowest(const double *prices, int first, int last);

// x to the power 2.0.
double Square(double x);

// Too few prices (fewer than 51) for a meaningful FDI chart.
bool IsSparseSeries(std::size_t count);
