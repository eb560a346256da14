// SPDX-License-Identifier: MIT
#include "colour/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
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
    const CalibrationFit fit = FitCalibration(points, kD65White, CalibrationModel::Linear4);
    ASSERT_TRUE(fit.ok) << fit.reason;
    const ModelFit& m = fit.Chosen();
    EXPECT_EQ(m.matrix.model, CalibrationModel::Linear4);
    ASSERT_EQ(m.residuals.size(), 8u);
    EXPECT_LT(m.residual.max, 1e-6);
    ASSERT_TRUE(m.crossValidated);
    EXPECT_LT(m.crossValidated->max, 1e-6);
    // A colour that was not a reference comes out as it went in.
    const Xyz probe{30, 40, 50};
    const Xyz back = m.matrix.Apply(Sense(probe));
    EXPECT_NEAR(back.X, probe.X, 1e-6);
    EXPECT_NEAR(back.Y, probe.Y, 1e-6);
    EXPECT_NEAR(back.Z, probe.Z, 1e-6);
}

// Fewer than six references: red, green and blue only, the one model that
// five support with two to spare; the clear channel's own share then goes
// unexplained, which this sensor's colour channels do not need.
TEST(CalibrationFit, TheReferencesDecideWhichModelsMayBeChosen)
{
    struct Case {
        std::size_t references;
        CalibrationModel model;
        const char* why;
    } const cases[] = {
        {3, CalibrationModel::Linear3, "too few to choose a model"},
        {5, CalibrationModel::Linear3, "the only model 5 references support"},
        // Every model fits this linear sensor exactly: the fewest terms win.
        {10, CalibrationModel::Linear3, "the lowest leave-one-out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.references);
        const auto points = References(c.references);
        const CalibrationFit fit = FitCalibration(points);
        ASSERT_TRUE(fit.ok) << fit.reason;
        EXPECT_EQ(fit.model, c.model);
        EXPECT_NE(fit.why.find(c.why), std::string::npos) << fit.why;
        EXPECT_EQ(fit.Chosen().exact, c.references == 3);
        EXPECT_EQ(fit.Chosen().crossValidated.has_value(), c.references > 3);
    }
    // Three references and three terms: exact, and it says so.
    const CalibrationFit exact = FitCalibration(References(3));
    EXPECT_NE(exact.why.find("exact fit"), std::string::npos) << exact.why;
    EXPECT_TRUE(exact.Chosen().crossValidation.empty());
}

TEST(CalibrationFit, RefusesWhatItCannotFit)
{
    struct Case {
        const char* what;
        std::vector<CalibrationPoint> points;
        std::optional<CalibrationModel> model;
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
        {"no reference", {}, std::nullopt, "underdetermined"},
        {"two references", References(2), std::nullopt, "underdetermined"},
        {"more terms than references", References(5), CalibrationModel::RootPoly2, "rootpoly2 has 6 terms"},
        {"clear a sum of the others", dependent, CalibrationModel::Linear4, "ill-conditioned"},
        {"greys only", greys, std::nullopt, "ill-conditioned"},
        {"blue never lit", dark, std::nullopt, "blue channel reads 0"},
        {"not a number", notANumber, std::nullopt, "not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CalibrationFit fit = FitCalibration(c.points, kD65White, c.model);
        EXPECT_FALSE(fit.ok);
        EXPECT_NE(fit.reason.find(c.reason), std::string::npos) << fit.reason;
    }
    // Automatically, the dependent clear channel only rules out the models that use it.
    const CalibrationFit fit = FitCalibration(dependent);
    ASSERT_TRUE(fit.ok) << fit.reason;
    EXPECT_EQ(fit.model, CalibrationModel::Linear3);
    EXPECT_FALSE(fit.models[1].ok);
}

// The residual is CIEDE2000 against the white the calibration names; a light
// source's against that white at the light's own luminance.
TEST(CalibrationFit, ResidualsAreCiede2000AgainstTheWhite)
{
    auto points = References(6);
    points[1].known.X += 2.0;  // one reference a little off
    points[4].light = true;
    const Xyz white{100, 100, 100};
    const CalibrationFit fit = FitCalibration(points, white, CalibrationModel::Linear4);
    ASSERT_TRUE(fit.ok) << fit.reason;
    const ModelFit& m = fit.Chosen();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double k = points[i].light ? points[i].known.Y / 100.0 : 1.0;
        const Xyz w{100 * k, 100 * k, 100 * k};
        EXPECT_DOUBLE_EQ(m.residuals[i], DeltaE2000(ToLab(points[i].known, w), ToLab(m.matrix.Apply(points[i].levels), w)));
    }
    EXPECT_GT(m.residual.max, 0.1);
}

// Root-polynomial terms of a reading worked by hand, and a sensor whose X, Y
// and Z are such terms recovered from seven references: R, G, B of 4, 9, 16
// give the roots √(4·9) = 6, √(4·16) = 8 and √(9·16) = 12.
TEST(CalibrationFit, RootPolynomialTermsByHand)
{
    const ModelTerms t = Terms(CalibrationModel::RootPoly2, {4, 9, 16, 25});
    const ModelTerms expected{4, 9, 16, 6, 8, 12, 0};
    EXPECT_EQ(t, expected);
    const ModelTerms withClear = Terms(CalibrationModel::RootPoly2Clear, {4, 9, 16, 25});
    const ModelTerms expectedWithClear{4, 9, 16, 25, 6, 8, 12};
    EXPECT_EQ(withClear, expectedWithClear);
    EXPECT_EQ(Terms(CalibrationModel::RootPoly2, {-4, 9, 16, 0})[3], 0.0);  // below 0 in offset mode: no root of it
    EXPECT_EQ(TermNames(CalibrationModel::RootPoly2).size(), 6u);

    // X = √(RG), Y = G, Z = B + √(RB).
    auto sense = [](double r, double g, double b) {
        CalibrationPoint p{{r, g, b, r + g + b}, {std::sqrt(r * g), g, b + std::sqrt(r * b)}};
        return p;
    };
    const std::vector<CalibrationPoint> points{sense(4, 9, 16), sense(25, 1, 4),  sense(1, 36, 9),  sense(16, 16, 1),
                                               sense(9, 4, 25), sense(36, 25, 4), sense(1, 1, 49)};
    const CalibrationFit fit = FitCalibration(points, kD65White, CalibrationModel::RootPoly2);
    ASSERT_TRUE(fit.ok) << fit.reason;
    const std::array<ModelTerms, 3> rows{
        ModelTerms{0, 0, 0, 1, 0, 0, 0}, ModelTerms{0, 1, 0, 0, 0, 0, 0}, ModelTerms{0, 0, 1, 0, 1, 0, 0}};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(fit.Chosen().matrix.rows[r][i], rows[r][i], 1e-9) << r << i;
    const Xyz xyz = fit.Chosen().matrix.Apply({4, 9, 16, 25});
    EXPECT_NEAR(xyz.X, 6, 1e-9);
    EXPECT_NEAR(xyz.Y, 9, 1e-9);
    EXPECT_NEAR(xyz.Z, 24, 1e-9);
    // Twice the exposure, twice the tristimulus values: the roots scale as the levels do.
    const Xyz twice = fit.Chosen().matrix.Apply({8, 18, 32, 50});
    EXPECT_NEAR(twice.X, 12, 1e-9);
    EXPECT_NEAR(twice.Z, 48, 1e-9);
}

// The leave-one-out figures are what fitting each model without each
// reference in turn gives that reference.
TEST(CalibrationFit, LeaveOneOutIsARefitWithoutEachReference)
{
    auto points = References(10);
    // A sensor that is not quite linear, and not quite steady.
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto& l = points[i].levels;
        l[0] += 0.002 * l[0] * l[0] / 10.0 + 0.3 * std::sin(static_cast<double>(i));
        l[2] += 2.0 * std::sqrt(l[1]) - 0.2 * std::cos(3.0 * static_cast<double>(i));
    }
    points[7].light = true;
    for (CalibrationModel model : kCalibrationModels) {
        SCOPED_TRACE(ModelName(model));
        const ModelFit fit = FitModel(model, points);
        ASSERT_TRUE(fit.ok) << fit.reason;
        ASSERT_EQ(fit.crossValidation.size(), points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            std::vector<CalibrationPoint> others = points;
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
            const ModelFit refit = FitModel(model, others);
            ASSERT_TRUE(refit.ok) << refit.reason;
            const Xyz predicted = refit.matrix.Apply(points[i].levels);
            const double k = points[i].light ? points[i].known.Y / kD65White.Y : 1.0;
            const Xyz white{kD65White.X * k, kD65White.Y * k, kD65White.Z * k};
            const double expected = DeltaE2000(ToLab(points[i].known, white), ToLab(predicted, white));
            EXPECT_NEAR(fit.crossValidation[i], expected, 1e-6 * (1.0 + expected)) << i;
            EXPECT_GE(fit.crossValidation[i] + 1e-9, 0.0);
        }
        EXPECT_GT(fit.crossValidated->mean, fit.residual.mean);  // the next sample fares worse than the fitted ones
    }
}

TEST(CalibrationFit, SummaryOfErrors)
{
    const double values[] = {10, 2, 4, 1, 3};
    const ErrorSummary s = Summarise(values);
    EXPECT_DOUBLE_EQ(s.mean, 4.0);
    EXPECT_DOUBLE_EQ(s.median, 3.0);
    EXPECT_DOUBLE_EQ(s.p90, 7.6);  // 0.9 of the way from the first to the fifth: 4 + 0.6 · (10 − 4)
    EXPECT_DOUBLE_EQ(s.max, 10.0);
    for (const char* name : {"linear3", "linear4", "rootpoly2", "rootpoly2c"}) EXPECT_STREQ(ModelName(*ModelFromName(name)), name);
    EXPECT_FALSE(ModelFromName("auto"));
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
