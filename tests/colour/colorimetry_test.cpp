// SPDX-License-Identifier: MIT
#include "colour/colorimetry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velk {
namespace {

// Sharma, Wu and Dalal, "The CIEDE2000 color-difference formula", Color Res.
// Appl. 30(1), 2005, table 1: L*a*b* of both samples and ΔE00.
struct SharmaPair {
    // The two samples as L*a*b* triples; the test measures the difference between them in each
    // order.
    Lab first, second;
    // The expected ΔE00 as published, to four decimals, which sets the tolerance used below.
    double deltaE;
};
// Neighbouring rows differ only in the fourth decimal of b, yet some give 7.1792 and others
// 7.2195, so the table checks how the hue terms treat near-neutral pairs on either side of the a
// axis.
constexpr SharmaPair kSharma[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

TEST(Ciede2000, ReproducesTheSharmaTableToFourDecimalsBothWays)
{
    // Numbers each pair for the trace message, then confirms after the loop that all 34 rows were
    // read, so a truncated or padded table fails.
    int pair = 0;
    for (const SharmaPair& p : kSharma) {
        SCOPED_TRACE(testing::Message() << "pair " << ++pair);
        // 0.5e-4 is half the last published digit, so the result must agree once rounded to four
        // decimals.
        EXPECT_NEAR(DeltaE2000(p.first, p.second), p.deltaE, 0.5e-4);
        // CIEDE2000 is symmetric, so swapping the samples must give the same value.
        EXPECT_NEAR(DeltaE2000(p.second, p.first), p.deltaE, 0.5e-4);
    }
    EXPECT_EQ(pair, 34);
    // Identical colours must give exactly zero, not merely something near it.
    EXPECT_EQ(DeltaE2000({50, 0, 0}, {50, 0, 0}), 0.0);
}

TEST(DeltaEab, IsTheEuclideanDistance)
{
    // The differences are 23 in L, 22.5 in a and 18 in b, so the distance is √(529 + 506.25 + 324)
    // = √1359.25 ≈ 36.87.
    EXPECT_DOUBLE_EQ(DeltaEab({50, 2.5, 0}, {73, 25, -18}), std::sqrt(23.0 * 23 + 22.5 * 22.5 + 18 * 18));
}

// Published chromaticities of CIE illuminants and their temperatures.
TEST(CorrelatedColourTemperature, GivesTheIlluminantsTheirTemperatures)
{
    const auto d65 = CorrelatedColourTemperature(Chromaticity{0.31271, 0.32902});
    ASSERT_TRUE(d65);
    EXPECT_NEAR(d65->kelvin, 6504.0, 1.0);
    const auto a = CorrelatedColourTemperature(Chromaticity{0.44757, 0.40745});
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->kelvin, 2856.0, 1.0);
    // Illuminant A lies on the Planckian locus, so its Duv must be close to zero.
    EXPECT_NEAR(a->duv, 0.0, 0.001);
}

// colour-science's test vector for Robertson (1968): a point above the locus
// (toward green) has a positive Duv.
TEST(CorrelatedColourTemperature, MatchesThePublishedRobertsonVector)
{
    // The input is given directly in 1960 u, v rather than xy, and the expected values hold to
    // 0.01 K and 5e-6 in Duv.
    const auto t = CorrelatedColourTemperature(UcsPoint{0.193741375998230, 0.315221043940594});
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->kelvin, 6500.016, 0.01);
    EXPECT_NEAR(t->duv, 0.00833, 0.000005);
}

// The corrected 325 mired line: with u 0.24702 the temperature near 3077 K
// comes out some tens of kelvin off.
TEST(CorrelatedColourTemperature, UsesTheCorrectedLineAt325Mired)
{
    // This point sits on the 325 mired line at the locus, so the result is exactly 1e6/325 ≈
    // 3076.92 K with a Duv of zero.
    const auto t = CorrelatedColourTemperature(UcsPoint{0.24792, 0.34655});
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->kelvin, 1.0e6 / 325.0, 0.01);
    EXPECT_NEAR(t->duv, 0.0, 1e-9);
}

TEST(CorrelatedColourTemperature, GivesNothingOutsideItsRange)
{
    // Along the 150 mired isotemperature line, away from the locus (below it).
    const double slope = -0.70471;
    // (1, slope) normalised: hypot(1, −0.70471) ≈ 1.2234, giving kAlong ≈ (0.8174, −0.5760);
    // multiples of it step along the line from its locus point (0.19962, 0.30921).
    const UcsPoint kAlong{1.0 / std::hypot(1.0, slope), slope / std::hypot(1.0, slope)};
    struct Case {
        const char* what;
        UcsPoint uv;
    };
    // Subtracting kAlong raises v and so gives a positive Duv, while adding it gives a negative
    // one; the step of 0.06 lies past the 0.05 limit on either side.
    const Case cases[] = {
        {"beyond infinite temperature", {0.17, 0.25}},
        {"above 100,000 K", {0.18010, 0.26460}},
        {"below 1,667 K", {0.34, 0.361}},
        {"Duv above 0.05", {0.19962 - 0.06 * kAlong.u, 0.30921 - 0.06 * kAlong.v}},
        {"Duv below -0.05", {0.19962 + 0.06 * kAlong.u, 0.30921 + 0.06 * kAlong.v}},
        {"not a number", {NAN, 0.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must yield an empty result rather than a clamped or extrapolated temperature.
        EXPECT_FALSE(CorrelatedColourTemperature(c.uv));
    }
    // A step of 0.049 stays just inside the limit, so a result exists and its Duv equals the
    // distance travelled.
    const auto inside = CorrelatedColourTemperature(UcsPoint{0.19962 - 0.049 * kAlong.u, 0.30921 - 0.049 * kAlong.v});
    ASSERT_TRUE(inside);
    EXPECT_NEAR(inside->kelvin, 1.0e6 / 150.0, 0.01);
    EXPECT_NEAR(inside->duv, 0.049, 1e-9);
}

TEST(Chromaticity, OfD65AndItsUniformScales)
{
    const auto xy = ToChromaticity(kD65White);
    ASSERT_TRUE(xy);
    EXPECT_NEAR(xy->x, 0.312727, 0.000001);
    EXPECT_NEAR(xy->y, 0.329023, 0.000001);
    const UcsPoint uvp = ToUvPrime(*xy);
    EXPECT_NEAR(uvp.u, 0.197839, 0.000001);
    EXPECT_NEAR(uvp.v, 0.468336, 0.000001);
    // The 1960 u equals u′, and the 1960 v is two thirds of v′, so only v needs comparing.
    EXPECT_NEAR(ToUv1960(*xy).v, uvp.v * 2.0 / 3.0, 1e-12);
    // Black has X + Y + Z of zero, so it has no chromaticity, and a NaN component also gives none.
    EXPECT_FALSE(ToChromaticity({0, 0, 0}));
    EXPECT_FALSE(ToChromaticity({NAN, 1, 1}));
    // Rebuilding at Y = 100 must return the white's own X and Z.
    const auto back = FromChromaticity(*xy, 100.0);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->X, kD65White.X, 1e-9);
    EXPECT_NEAR(back->Z, kD65White.Z, 1e-9);
    // With y of zero, X = xY/y cannot be formed, so no value is returned.
    EXPECT_FALSE(FromChromaticity({0.3, 0.0}, 100.0));
}

// CIELAB of the white itself, of a mid grey, and of a dark value on the
// linear segment below (6/29)³.
TEST(Lab, FromTristimulusValues)
{
    const Lab white = ToLab(kD65White);
    EXPECT_NEAR(white.L, 100.0, 1e-9);
    EXPECT_NEAR(white.a, 0.0, 1e-9);
    EXPECT_NEAR(white.b, 0.0, 1e-9);
    // 116·∛0.18418 − 16 ≈ 116·0.5690 − 16 ≈ 50.0, and scaling X and Z by the same factor keeps a
    // and b at zero.
    const Lab grey = ToLab({95.047 * 0.18418, 18.418, 108.883 * 0.18418});
    EXPECT_NEAR(grey.L, 50.0, 0.001);
    // Y/Yn = 0.005 lies below (6/29)³ ≈ 0.00886, where L* = 903.2963·Y/Yn ≈ 4.516.
    EXPECT_NEAR(ToLab({0.5, 0.5, 0.5}, {100, 100, 100}).L, 903.2963 * 0.005, 1e-3);
    // Round trip through FromLab with the default white; an L of 5 falls on the linear segment, so
    // that branch is covered too.
    for (const Lab lab : {Lab{37.8, 12.6, 13.7}, Lab{5.0, 2.0, -3.0}, Lab{96.5, -0.5, 1.2}}) {
        const Lab back = ToLab(FromLab(lab));
        EXPECT_NEAR(back.L, lab.L, 1e-9);
        EXPECT_NEAR(back.a, lab.a, 1e-9);
        EXPECT_NEAR(back.b, lab.b, 1e-9);
    }
    // Another white: the same sample against illuminant A's white is redder.
    const Lab underA = ToLab({95.047, 100, 108.883}, {109.850, 100, 35.585});
    EXPECT_LT(underA.a, 0.0);
    EXPECT_LT(underA.b, 0.0);
}

}  // namespace
}  // namespace velk
