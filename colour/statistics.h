// SPDX-License-Identifier: MIT
#pragma once

// Summary statistics of a series of numbers (a channel over many readings),
// and of a series of angles (the hue). Pure: no state.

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

// The same for angles in degrees, where 359° and 1° lie 2° apart:
// - mean: the mean direction, in 0 up to 360; NaN where the samples cancel
//   out and have no direction (two opposite ones, say);
// - standardDeviation: the circular standard deviation sqrt(-2 ln R) in
//   degrees, R the length of the mean of the unit vectors; near the ordinary
//   one for a small spread, infinite where the mean is NaN, 0 for fewer than
//   two samples;
// - minimum and maximum: the ends of the smallest arc, counter-clockwise,
//   that holds every sample, each in 0 up to 360. Where the arc crosses 0°
//   the minimum is the larger number (359.9 up to 1.5).
// NaN samples act as in Describe.
SeriesStatistics DescribeAngles(std::span<const double> degrees);

// a - b as an angle in degrees, in -180 up to 180.
double AngleDifference(double a, double b);

}  // namespace velk
