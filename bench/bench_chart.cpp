// SPDX-License-Identifier: MIT
// One paint's worth of chart work, and the one-off making of the picture.

#include "platform/qt/bitmap_image.h"
#include "res/pictures.h"
#include "ui/chart_marker.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace {

// Each iteration composes the chart picture at a new hue, with 0.78 held fixed, into an output
// bitmap that is kept across iterations.
void BM_ComposeChart(benchmark::State& state)
{
    // The picture is made and converted once, before the timed loop, so only the composition is
    // measured.
    const velk::Bitmap picture = velk::BitmapOf(velk::MakeChartPicture());
    velk::Bitmap out;
    double hue = 0.0;
    for (auto _ : state) {
        velk::ComposeChart(picture, hue, 0.78, out);
        benchmark::DoNotOptimize(out.pixels.data());
        benchmark::ClobberMemory();
        // The hue steps by one degree and wraps from 359 back to 0, so no two neighbouring
        // iterations compose the same colour.
        hue = hue >= 359.0 ? 0.0 : hue + 1.0;
    }
    // Throughput counts four bytes for each element of the picture's pixels, once per iteration.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size() * 4));
}
BENCHMARK(BM_ComposeChart);

void BM_MakeChartPicture(benchmark::State& state)
{
    for (auto _ : state) {
        QImage picture = velk::MakeChartPicture();
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_MakeChartPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
