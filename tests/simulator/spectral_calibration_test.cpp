// SPDX-License-Identifier: MIT
// How well a calibration of the spectral board holds for the next sample, on
// a fixed noise seed: the 24-patch chart by leave-one-out, and light sources
// that were not among the references.
#include "colour/calibration.h"
#include "simulator/spectral_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velk::sim {
namespace {

// The mean of 20 readings as the board sends them: noise of 1 count, whole
// counts, clipped.
RawLevels MeanOfReadings(const std::array<double, 4>& levels, std::mt19937_64& rng)
{
    std::normal_distribution<double> noise(0.0, 1.0);
    RawLevels mean{};
    for (int i = 0; i < 20; ++i)
        for (std::size_t c = 0; c < 4; ++c)
            mean[c] += std::clamp(std::round(levels[c] + noise(rng)), 0.0, 1023.0) / 20.0;
    return mean;
}

TEST(SpectralCalibration, TheChartsLeaveOneOutErrorIsLowWithTheChosenModel)
{
    std::mt19937_64 rng(20261214);
    std::vector<CalibrationPoint> chart;
    for (const std::string& name : PatchNames()) {
        const Spectrum r = *PatchReflectance(name);
        chart.push_back({MeanOfReadings(ReflectanceSignal(r, 1.0, 0.05), rng), ReflectanceXyz(r)});
    }
    const CalibrationFit fit = FitCalibration(chart);
    ASSERT_TRUE(fit.ok) << fit.reason;
    const ModelFit& chosen = fit.Chosen();
    const ModelFit& linear3 = fit.models.front();
    ASSERT_EQ(linear3.model, CalibrationModel::Linear3);
    ASSERT_TRUE(chosen.crossValidated && linear3.crossValidated);
    std::printf("chosen %s: leave-one-out mean CIEDE2000 %.3f (linear3 %.3f); %s\n", ModelName(fit.model),
                chosen.crossValidated->mean, linear3.crossValidated->mean, fit.why.c_str());
    EXPECT_LE(chosen.crossValidated->mean, 1.5);
    EXPECT_LE(chosen.crossValidated->mean, 0.8 * linear3.crossValidated->mean);
    // No linear map undoes this sensor: its own references are not met exactly.
    EXPECT_GT(linear3.residual.mean, 0.5);
}

TEST(SpectralCalibration, LightSourcesNotAmongTheReferencesKeepTheirIlluminanceAndTemperature)
{
    std::mt19937_64 rng(7);
    std::vector<CalibrationPoint> lights;
    for (const char* name : {"A", "D65", "F1", "F8", "LED-B1", "LED-B5"}) {
        const Spectrum s = *LightSpectrum(name);
        lights.push_back({MeanOfReadings(LightSignal(s, 500.0), rng), *FromChromaticity(LightChromaticity(s), 500.0),
                          true});
    }
    const CalibrationFit fit = FitCalibration(lights);
    ASSERT_TRUE(fit.ok) << fit.reason;
    std::printf("%s\n", fit.why.c_str());
    for (const char* name : {"D50", "F5", "LED-B2", "LED-B3", "LED-B4", "LED-BH1", "LED-V2"}) {
        const Spectrum s = *LightSpectrum(name);
        const auto truth = CorrelatedColourTemperature(LightChromaticity(s));
        ASSERT_TRUE(truth);
        for (double lux : {200.0, 1000.0}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(lux) + " lx");
            const CalibratedColour c = CalibratedValues(fit.Chosen().matrix, MeanOfReadings(LightSignal(s, lux), rng));
            EXPECT_NEAR(c.xyz.Y, lux, 0.06 * lux);
            ASSERT_TRUE(c.cct);
            EXPECT_NEAR(c.cct->kelvin, truth->kelvin, 150.0);
        }
    }
}

}  // namespace
}  // namespace velk::sim
