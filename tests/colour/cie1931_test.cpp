// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "colour/cie1931.h"
#include "colour/colorimetry.h"

namespace velk {
namespace {

TEST(Cie1931, TheSpectralLocusPassesThroughItsPublishedPoints)
{
    struct Point {
        double nm, x, y;
    };
    // Chromaticities of the monochromatic lights as the CIE tabulates them.
    const Point published[] = {{380, 0.1741, 0.0050}, {450, 0.1566, 0.0177}, {480, 0.0913, 0.1327},
                               {500, 0.0082, 0.5384}, {520, 0.0743, 0.8338}, {560, 0.3731, 0.6245},
                               {600, 0.6270, 0.3725}, {700, 0.7347, 0.2653}};
    for (const Point& p : published) {
        SCOPED_TRACE(p.nm);
        const auto i = static_cast<std::size_t>((p.nm - kCmfFirstNm) / kCmfStepNm);
        ASSERT_EQ(CmfWavelength(i), p.nm);
        EXPECT_NEAR(SpectralLocus(i).x, p.x, 0.00006);
        EXPECT_NEAR(SpectralLocus(i).y, p.y, 0.00006);
    }
}

TEST(Cie1931, ThePlanckianLocusMeetsIlluminantAAndRobertsonsTemperatures)
{
    const auto a = PlanckianChromaticity(2856.0);
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->x, 0.44757, 0.0002);
    EXPECT_NEAR(a->y, 0.40745, 0.0002);
    for (double kelvin : {1700.0, 2856.0, 4000.0, 6504.0, 10000.0, 25000.0}) {
        SCOPED_TRACE(kelvin);
        const auto t = CorrelatedColourTemperature(*PlanckianChromaticity(kelvin));
        ASSERT_TRUE(t);
        // Within 2 mired: the isotemperature lines were computed from other
        // tables (1 nm, an older second radiation constant).
        EXPECT_NEAR(1e6 / t->kelvin, 1e6 / kelvin, 2.0);
        EXPECT_NEAR(t->duv, 0.0, 0.0005);
    }
    EXPECT_FALSE(PlanckianChromaticity(0.0));
    EXPECT_FALSE(PlanckianChromaticity(-5.0));
}

}  // namespace
}  // namespace velk
