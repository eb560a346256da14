// SPDX-License-Identifier: MIT
// Colour work of one reading: blue gain, conversion, the three displayed numbers.

#include "colour/calibration.h"
#include "colour/hsv.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

namespace {

struct Reading {
    int red, green, blue;
};
constexpr std::array<Reading, 8> kReadings = {{
    {512, 640, 728}, {900, 100, 273}, {300, 250, 200}, {700, 700, 91},
    {600, 200, 546}, {0, 0, 1}, {1023, 0, 0}, {400, 400, 364},
}};

void BM_ReadingColour(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const Reading& r = kReadings[i++ % kReadings.size()];
        const int blue = velk::ApplyBlueGain(r.blue);
        const velk::Hsv hsv = velk::RgbToHsv(r.red, r.green, blue);
        velk::HsvDisplay shown = velk::ToDisplay(hsv);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_ReadingColour);

}  // namespace

// What a calibration adds to one reading, for each model: its terms (the
// root-polynomial's three square roots), the matrix, xy, u'v', Robertson's
// temperature and CIELAB.
void BM_CalibratedValues(benchmark::State& state)
{
    velk::CalibrationMatrix m;
    m.model = velk::kCalibrationModels[static_cast<std::size_t>(state.range(0))];
    m.rows = {{{0.19, -0.02, 0.01, 0.004, 0.01, -0.02, 0.005},
               {0.03, 0.16, -0.01, 0.002, -0.01, 0.01, 0.02},
               {-0.005, -0.01, 0.26, 0.001, 0.003, 0.02, -0.01}}};
    state.SetLabel(velk::ModelName(m.model));
    std::size_t i = 0;
    for (auto _ : state) {
        const Reading& r = kReadings[i++ % kReadings.size()];
        const velk::CalibratedColour c =
            velk::CalibratedValues(m, {double(r.red), double(r.green), double(r.blue), double(r.red + r.green)});
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_CalibratedValues)->DenseRange(0, static_cast<int>(velk::kCalibrationModels.size()) - 1);
