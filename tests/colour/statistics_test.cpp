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
        EXPECT_EQ(s.minimum, c.expected.minimum);
        EXPECT_EQ(s.maximum, c.expected.maximum);
    }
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
    for (int i = 0; i < 1000; ++i) values.push_back(1e9 + (i % 2 == 0 ? 0.5 : -0.5));
    const SeriesStatistics s = Describe(values);
    EXPECT_DOUBLE_EQ(s.mean, 1e9);
    EXPECT_NEAR(s.standardDeviation, std::sqrt(1000.0 * 0.25 / 999.0), 1e-9);
}

}  // namespace
}  // namespace velk
