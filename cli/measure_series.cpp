// SPDX-License-Identifier: MIT
#include "cli/measure_series.h"

#include "colour/statistics.h"

namespace velk::cli {

// The eight plain series get a value from every reading, so Readings() (the size of series_[0])
// counts readings. A calibrated series gets a value only where it is defined, so its count can be
// lower. For example, a reading whose colour has no cct leaves the cct and duv series one shorter
// than X.
void MeasureSeries::Add(const ReadingRecord& r)
{
    const double v[kPlain] = {double(r.red),   double(r.green), double(r.blue),    double(r.blueGained),
                              double(r.clear), r.hsv.hue,       r.hsv.saturation, r.hsv.value};
    for (int i = 0; i < kPlain; ++i) series_[i].push_back(v[i]);
    // Without a fitted calibration the ten calibrated series are left untouched for this reading.
    if (!r.calibration || !r.calibration->calibrated) return;
    const CalibratedColour& k = r.calibration->colour;
    // The order must match names[kPlain..] in AppendRows: X, Y, Z, x, y, cct, duv, L, a, b. A swap
    // here would put statistics under the wrong name.
    const std::optional<double> cv[kSeries - kPlain] = {
        k.xyz.X, k.xyz.Y, k.xyz.Z,
        k.xy ? std::optional(k.xy->x) : std::nullopt, k.xy ? std::optional(k.xy->y) : std::nullopt,
        k.cct ? std::optional(k.cct->kelvin) : std::nullopt,
        k.cct ? std::optional(k.cct->duv) : std::nullopt, k.lab.L, k.lab.a, k.lab.b};
    for (int i = 0; i < kSeries - kPlain; ++i)
        if (cv[i]) series_[kPlain + i].push_back(*cv[i]);
}

std::vector<std::string> MeasureSeries::Columns(bool withBoard)
{
    std::vector<std::string> columns{"series", "count", "mean", "standard_deviation", "minimum", "maximum"};
    if (withBoard) columns.insert(columns.begin(), "board");
    return columns;
}

void MeasureSeries::AppendRows(Rows& rows, bool withCalibration, const std::optional<std::string>& board) const
{
    // Index-aligned with series_: the first kPlain names are the plain values in Add's order, and
    // the rest are the calibrated ones.
    static const char* const names[kSeries] = {"red", "green", "blue", "blue_gained", "clear", "hue", "saturation",
                                               "value", "X", "Y", "Z", "x", "y", "cct", "duv", "L", "a", "b"};
    // The index of "hue" in names and in Add's v array.
    constexpr int kHue = 5;
    // Without calibration only the first kPlain series are reported, even if some calibrated
    // values were gathered.
    for (int i = 0; i < (withCalibration ? kSeries : kPlain); ++i) {
        // The hue is an angle: 359.9 and 1.5 lie 1.6 apart, not 358.4.
        const SeriesStatistics s = i == kHue ? DescribeAngles(series_[i]) : Describe(series_[i]);
        std::vector<Cell> row{std::string(names[i]), static_cast<long long>(s.count), s.mean, s.standardDeviation,
                              s.minimum, s.maximum};
        // The board goes in front so the row lines up with Columns(true), which also puts "board"
        // first.
        if (board) row.insert(row.begin(), *board);
        rows.rows.push_back(std::move(row));
    }
}

}  // namespace velk::cli
