// SPDX-License-Identifier: MIT
#pragma once

// Summary statistics of a series of numbers (a channel over many readings).
// Pure: no state, no allocation.

#include <cstddef>
#include <span>

namespace velk {

struct SeriesStatistics {
    std::size_t count = 0;
    double mean = 0.0;
    // Sample standard deviation (divisor count - 1): the series is taken as a
    // sample of the sensor's output. 0 for fewer than two values.
    double standardDeviation = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
};

// All fields 0 for an empty series. Computed in one pass (Welford's method),
// so a long series of nearly equal values keeps its precision; NaN values
// make mean and deviation NaN and are skipped by minimum and maximum.
SeriesStatistics Describe(std::span<const double> values);

}  // namespace velk
