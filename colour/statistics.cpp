// SPDX-License-Identifier: MIT
#include "colour/statistics.h"

#include <cmath>

namespace velk {

SeriesStatistics Describe(std::span<const double> values)
{
    SeriesStatistics s;
    if (values.empty()) return s;
    double mean = 0.0;
    double squares = 0.0;  // sum of squared differences from the running mean
    bool haveExtremes = false;
    for (const double v : values) {
        ++s.count;
        const double delta = v - mean;
        mean += delta / static_cast<double>(s.count);
        squares += delta * (v - mean);
        if (std::isnan(v)) continue;
        if (!haveExtremes || v < s.minimum) s.minimum = v;
        if (!haveExtremes || v > s.maximum) s.maximum = v;
        haveExtremes = true;
    }
    s.mean = mean;
    s.standardDeviation = s.count > 1 ? std::sqrt(squares / static_cast<double>(s.count - 1)) : 0.0;
    return s;
}

}  // namespace velk
