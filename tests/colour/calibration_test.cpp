// SPDX-License-Identifier: MIT
#include "colour/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velk {
namespace {

// A sensor that sees X, Y, Z through crosstalk, and a clear channel with a
// share of its own (a constant here, as infrared from the room would be).
RawLevels Sense(const Xyz& c)
{
    return {4.0 * c.X + 0.5 * c.Y + 0.1 * c.Z, 1.0 * c.X + 5.0 * c.Y + 0.6 * c.Z, 0.2 * c.X + 0.6 * c.Y + 4.5 * c.Z,
            2.0 * c.X + 4.0 * c.Y + 2.5 * c.Z + 60.0};
}

std::vector<CalibrationPoint> References(std::size_t count)
{
    // Spread over the gamut: greys, primaries, secondaries, pastels.
    const Xyz colours[] = {{95, 100, 109}, {41, 21, 2},  {36, 72, 12}, {18, 7, 95},  {20, 20, 22},
                           {77, 93, 14},   {54, 29, 70}, {25, 54, 90}, {60, 50, 40}, {12, 20, 9}};
    std::vector<CalibrationPoint> points;
    for (std::size_t i = 0; i < count; ++i) points.push_back({Sense(colours[i]), colours[i]});
    return points;
}

TEST(CalibrationFit, RecoversAnExactSensorWithTheClearChannel)
{
    const auto points = References(8);
    const CalibrationFit fit = FitCalibration(points);
    ASSERT_TRUE(fit.ok) << fit.reason;
    EXPECT_FALSE(fit.withoutClear);
    EXPECT_EQ(fit.matrix.columns, 4);
    ASSERT_EQ(fit.residuals.size(), 8u);
    EXPECT_LT(fit.maxResidual, 1e-6);
    // A colour that was not a reference comes out as it went in.
    const Xyz probe{30, 40, 50};
    const Xyz back = fit.matrix.Apply(Sense(probe));
    EXPECT_NEAR(back.X, probe.X, 1e-6);
    EXPECT_NEAR(back.Y, probe.Y, 1e-6);
    EXPECT_NEAR(back.Z, probe.Z, 1e-6);
}

// Fewer than six references: red, green and blue only; the clear channel's
// own share then goes unexplained, so the residuals are no longer zero.
TEST(CalibrationFit, DropsTheClearChannelBelowSixReferences)
{
    const auto points = References(5);
    const CalibrationFit fit = FitCalibration(points);
    ASSERT_TRUE(fit.ok) << fit.reason;
    EXPECT_TRUE(fit.withoutClear);
    EXPECT_EQ(fit.matrix.columns, 3);
    for (const auto& row : fit.matrix.rows) EXPECT_EQ(row[3], 0.0);
    EXPECT_LT(fit.maxResidual, 1e-6);  // the colour channels see no clear-only share
    double sum = 0;
    for (double r : fit.residuals) sum += r;
    EXPECT_DOUBLE_EQ(fit.meanResidual, sum / 5.0);
}

TEST(CalibrationFit, RefusesWhatItCannotFit)
{
    struct Case {
        const char* what;
        std::vector<CalibrationPoint> points;
        const char* reason;
    };
    auto dependent = References(8);
    for (auto& p : dependent) p.levels[3] = p.levels[0] + p.levels[1] + p.levels[2];  // clear adds nothing
    auto greys = References(4);
    for (auto& p : greys) p.levels = {p.known.Y, p.known.Y * 1.1, p.known.Y * 0.9, 0};
    auto dark = References(4);
    for (auto& p : dark) p.levels[2] = 0;
    auto notANumber = References(7);
    notANumber[3].known.Y = NAN;
    const Case cases[] = {
        {"no reference", {}, "underdetermined"},
        {"two references", References(2), "underdetermined"},
        {"clear a sum of the others", dependent, "ill-conditioned"},
        {"greys only", greys, "ill-conditioned"},
        {"blue never lit", dark, "blue channel reads 0"},
        {"not a number", notANumber, "not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CalibrationFit fit = FitCalibration(c.points);
        EXPECT_FALSE(fit.ok);
        EXPECT_NE(fit.reason.find(c.reason), std::string::npos) << fit.reason;
    }
}

// The residual is CIEDE2000 against the white the calibration names.
TEST(CalibrationFit, ResidualsAreCiede2000AgainstTheWhite)
{
    auto points = References(6);
    points[1].known.X += 2.0;  // one reference a little off
    const Xyz white{100, 100, 100};
    const CalibrationFit fit = FitCalibration(points, white);
    ASSERT_TRUE(fit.ok) << fit.reason;
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_DOUBLE_EQ(fit.residuals[i],
                         DeltaE2000(ToLab(points[i].known, white), ToLab(fit.matrix.Apply(points[i].levels), white)));
    EXPECT_GT(fit.maxResidual, 0.1);
}

TEST(CalibratedValues, OfAReading)
{
    CalibrationMatrix m;
    m.rows = {{{0.1, 0, 0, 0}, {0, 0.1, 0, 0}, {0, 0, 0.1, 0}}};
    const CalibratedColour c = CalibratedValues(m, {950.47, 1000, 1088.83, 0});
    EXPECT_NEAR(c.xyz.Y, 100, 1e-9);
    ASSERT_TRUE(c.xy && c.uvPrime && c.cct);
    EXPECT_NEAR(c.cct->kelvin, 6502, 1);  // the XYZ white's own xy, a little off (0.31271, 0.32902)
    EXPECT_NEAR(c.lab.L, 100, 1e-9);
    const CalibratedColour dark = CalibratedValues(m, {0, 0, 0, 0});
    EXPECT_FALSE(dark.xy);
    EXPECT_FALSE(dark.cct);
    EXPECT_EQ(dark.lab.L, 0.0);
    const CalibratedColour green = CalibratedValues(m, {300, 600, 100, 0});
    ASSERT_TRUE(green.xy);
    EXPECT_FALSE(green.cct);  // far from the locus
}

}  // namespace
}  // namespace velk
