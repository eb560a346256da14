// SPDX-License-Identifier: MIT
#include "colour/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace velk {

namespace {

double Radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }
double Degrees(double radians) { return radians * (180.0 / std::numbers::pi); }

// Into 0 <= d < 360.
double NormalDegrees(double d)
{
    d = std::fmod(d, 360.0);
    if (d < 0.0) d += 360.0;
    return d < 360.0 ? d : 0.0;  // -1e-20 + 360 rounds to 360
}

}  // namespace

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

double AngleDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

SeriesStatistics DescribeAngles(std::span<const double> degrees)
{
    SeriesStatistics s;
    s.count = degrees.size();
    std::vector<double> angles;
    angles.reserve(degrees.size());
    for (const double d : degrees)
        if (!std::isnan(d)) angles.push_back(NormalDegrees(d));
    if (angles.empty()) {
        if (s.count > 0) s.mean = s.standardDeviation = std::numeric_limits<double>::quiet_NaN();
        return s;
    }

    // The unit vectors are summed relative to the first sample, and 1 - cos
    // is taken as 2 sin² of the half angle: a spread of hundredths of a
    // degree would otherwise vanish in cos ≈ 1.
    const double origin = angles.front();
    double lack = 0.0;  // n minus the sum of the cosines
    double sine = 0.0;
    for (const double a : angles) {
        const double half = std::sin(Radians(AngleDifference(a, origin)) / 2.0);
        lack += 2.0 * half * half;
        sine += std::sin(Radians(AngleDifference(a, origin)));
    }
    const double n = static_cast<double>(angles.size());
    const double cosine = n - lack;
    // 1 - R² / n², with R² = cosine² + sine², without taking n² - R² as a
    // difference of two large numbers.
    const double shortfall = (2.0 * n * lack - lack * lack - sine * sine) / (n * n);
    if (shortfall >= 1.0 - 1e-12) {
        s.mean = std::numeric_limits<double>::quiet_NaN();
        s.standardDeviation = std::numeric_limits<double>::infinity();
    } else {
        s.mean = NormalDegrees(origin + Degrees(std::atan2(sine, cosine)));
        // -2 ln R = -ln(R²) = -log1p(-shortfall)
        s.standardDeviation = angles.size() > 1 ? Degrees(std::sqrt(std::max(0.0, -std::log1p(-shortfall)))) : 0.0;
    }
    if (angles.size() < degrees.size()) s.mean = s.standardDeviation = std::numeric_limits<double>::quiet_NaN();

    // The smallest arc leaves out the widest gap between neighbours around
    // the circle; it runs from the sample after that gap to the one before.
    std::sort(angles.begin(), angles.end());
    std::size_t after = 0;  // index of the sample that ends the widest gap
    double widest = angles.front() + 360.0 - angles.back();
    for (std::size_t i = 1; i < angles.size(); ++i) {
        if (angles[i] - angles[i - 1] > widest) {
            widest = angles[i] - angles[i - 1];
            after = i;
        }
    }
    s.minimum = angles[after];
    s.maximum = angles[after == 0 ? angles.size() - 1 : after - 1];
    return s;
}

}  // namespace velk
