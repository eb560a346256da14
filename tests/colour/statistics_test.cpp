// SPDX-License-Identifier: MIT
#include "colour/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velk {
namespace {

TEST(Statistics, SummariesOfKnownSeries)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> values;
        SeriesStatistics expected;
    };
    // The deviation divides by count − 1, and a single value gives 0 rather than a division by
    // zero. In the textbook case the mean is 5 and the squared differences 9, 1, 1, 1, 0, 0, 4, 16
    // sum to 32. In the negative case the mean is −2, and squares 1 + 1 over 1 give √2.
    const Case cases[] = {
        {"empty", {}, {0, 0.0, 0.0, 0.0, 0.0}},
        {"one value: no spread", {42.5}, {1, 42.5, 0.0, 42.5, 42.5}},
        {"constant", {7, 7, 7, 7}, {4, 7.0, 0.0, 7.0, 7.0}},
        // sum of squared differences 32 over 7 degrees of freedom
        {"textbook", {2, 4, 4, 4, 5, 5, 7, 9}, {8, 5.0, std::sqrt(32.0 / 7.0), 2.0, 9.0}},
        {"negative", {-3, -1}, {2, -2.0, std::sqrt(2.0), -3.0, -1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SeriesStatistics s = Describe(c.values);
        EXPECT_EQ(s.count, c.expected.count);
        EXPECT_DOUBLE_EQ(s.mean, c.expected.mean);
        EXPECT_DOUBLE_EQ(s.standardDeviation, c.expected.standardDeviation);
        // Minimum and maximum are compared exactly, since they are input values passed through
        // rather than computed.
        EXPECT_EQ(s.minimum, c.expected.minimum);
        EXPECT_EQ(s.maximum, c.expected.maximum);
    }
    // A NaN spreads into the mean, yet minimum and maximum pass over it and come out as 1 and 3.
    const SeriesStatistics withNan = Describe(std::vector<double>{1, nan, 3});
    EXPECT_TRUE(std::isnan(withNan.mean));
    EXPECT_EQ(withNan.minimum, 1.0);
    EXPECT_EQ(withNan.maximum, 3.0);
}

// Levels far from zero with a small spread: a sum of squares would lose the
// spread to cancellation.
TEST(Statistics, KeepsASmallSpreadOnALargeLevel)
{
    std::vector<double> values;
    // The values alternate ±0.5 about 1e9, so each squared deviation is 0.25, and 1000 of them sum
    // to 250, which is divided by 999.
    for (int i = 0; i < 1000; ++i) values.push_back(1e9 + (i % 2 == 0 ? 0.5 : -0.5));
    const SeriesStatistics s = Describe(values);
    EXPECT_DOUBLE_EQ(s.mean, 1e9);
    EXPECT_NEAR(s.standardDeviation, std::sqrt(1000.0 * 0.25 / 999.0), 1e-9);
}

// Hue is an angle: 359.9° and 1.5° lie 1.6° apart. The expected means and
// deviations were worked out separately from the unit vectors' mean.
TEST(Statistics, AnglesAcrossZeroAsTheyLieOnTheCircle)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> degrees;
        SeriesStatistics expected;
    };
    // Minimum and maximum are the two ends of the smallest arc that holds every sample, so the
    // minimum can exceed the maximum: 359.9 to 1.5, or 170 over 0 in the wide case. Inputs are
    // reduced into [0, 360), so −10 and 370 become 350 and 10.
    const Case cases[] = {
        {"empty", {}, {0, 0.0, 0.0, 0.0, 0.0}},
        {"one sample", {123.4}, {1, 123.4, 0.0, 123.4, 123.4}},
        {"all equal, next to 360", {359.5, 359.5, 359.5}, {3, 359.5, 0.0, 359.5, 359.5}},
        {"either side of 0", {359.9, 0.2, 1.5, 0.7}, {4, 0.574994502403, 0.605705505780, 359.9, 1.5}},
        {"symmetric about 0", {350, 10}, {2, 0.0, 10.025560248465, 350.0, 10.0}},
        {"outside 0 to 360", {-10, 370}, {2, 0.0, 10.025560248465, 350.0, 10.0}},
        {"clear of 0", {100, 120, 110}, {3, 110.0, 8.175368312535, 100.0, 120.0}},
        // the widest gap is 0° to 170°: the arc runs from 170° over 0°
        {"wide, gap inside 0 to 360", {0, 170, 200}, {3, 190.321702540182, 87.300381094524, 170.0, 0.0}},
        // cos(1e-6°) rounds to 1: the spread must not come from 1 - cos
        {"tiny spread", {1e-6, -1e-6}, {2, 0.0, 1e-6, 359.999999, 1e-6}},
        // no mean direction; either half circle is a smallest arc
        {"two opposite", {0, 180}, {2, nan, inf, 0.0, 180.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SeriesStatistics s = DescribeAngles(c.degrees);
        EXPECT_EQ(s.count, c.expected.count);
        if (std::isnan(c.expected.mean)) {
            EXPECT_TRUE(std::isnan(s.mean)) << s.mean;
            EXPECT_EQ(s.standardDeviation, inf);
        } else {
            // The mean is checked through AngleDifference, so a result of 359.999… counts as a
            // match for an expected 0.
            EXPECT_NEAR(AngleDifference(s.mean, c.expected.mean), 0.0, 1e-9) << s.mean;
            EXPECT_GE(s.mean, 0.0);
            EXPECT_LT(s.mean, 360.0);
            // The tolerance grows with the expected deviation, so the larger spreads get a
            // relative bound.
            EXPECT_NEAR(s.standardDeviation, c.expected.standardDeviation, 1e-9 * (1 + c.expected.standardDeviation));
        }
        EXPECT_NEAR(s.minimum, c.expected.minimum, 1e-9);
        EXPECT_NEAR(s.maximum, c.expected.maximum, 1e-9);
    }
    const SeriesStatistics withNan = DescribeAngles(std::vector<double>{359.0, nan, 1.0});
    // The NaN still counts as a sample, yet the arc ends come from 359 and 1 alone.
    EXPECT_EQ(withNan.count, 3u);
    EXPECT_TRUE(std::isnan(withNan.mean));
    EXPECT_EQ(withNan.minimum, 359.0);
    EXPECT_EQ(withNan.maximum, 1.0);
}

TEST(Statistics, AngleDifferenceTakesTheShortWayRound)
{
    const struct {
        double a, b, difference;
    } cases[] = {{1, 359, 2}, {359, 1, -2}, {10, 200, 170}, {0, 180, 180}, {180, 0, 180}, {720.5, 0, 0.5}, {-90, 90, 180}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(AngleDifference(c.a, c.b), c.difference) << c.a << " - " << c.b;
}

}  // namespace
}  // namespace velk
