// SPDX-License-Identifier: MIT
#include "sensor/calibrated_average.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "colour/statistics.h"

namespace velk {

// The index runs X, Y, Z, x, y, correlated colour temperature in kelvin, Duv, L, a, b, from 0 to
// 9. Chromaticity and colour temperature are optional in a calibrated colour, so an index into one
// that is absent gives nullopt, as does any index outside 0 to 9.
std::optional<double> CalibratedValue(const CalibratedColour& c, int index)
{
    switch (index) {
    case 0: return c.xyz.X;
    case 1: return c.xyz.Y;
    case 2: return c.xyz.Z;
    case 3: return c.xy ? std::optional(c.xy->x) : std::nullopt;
    case 4: return c.xy ? std::optional(c.xy->y) : std::nullopt;
    case 5: return c.cct ? std::optional(c.cct->kelvin) : std::nullopt;
    case 6: return c.cct ? std::optional(c.cct->duv) : std::nullopt;
    case 7: return c.lab.L;
    case 8: return c.lab.a;
    case 9: return c.lab.b;
    default: return std::nullopt;
    }
}

// A size of 0 or below becomes 1, so Full() and the trimming in Add always work against a window
// of at least one reading.
CalibratedAverage::CalibratedAverage(int readings) : size_(std::max(1, readings)) {}

void CalibratedAverage::Resize(int readings)
{
    size_ = std::max(1, readings);
    while (Count() > size_) held_.pop_front();
}

void CalibratedAverage::Add(const ReadingRecord& reading)
{
    // An uncalibrated reading empties the window and is not kept itself, so the next calibrated
    // reading starts a new average from one.
    if (!reading.calibration || !reading.calibration->calibrated) {
        held_.clear();
        return;
    }
    held_.push_back({reading, reading.calibration->colour});
    // One push and at most one pop keep Count() no greater than size_, which Resize has already
    // enforced for the readings held before.
    if (Count() > size_) held_.pop_front();
}

std::optional<ReadingRecord> CalibratedAverage::Mean(const Calibration& calibration) const
{
    if (held_.empty() || !calibration.fit) return std::nullopt;
    const double n = static_cast<double>(held_.size());
    RawLevels sum{};
    for (const Held& h : held_) {
        const RawLevels l = CalibrationLevels(h.reading);
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += l[i];
    }
    RawLevels mean;
    for (std::size_t i = 0; i < sum.size(); ++i) mean[i] = sum[i] / n;
    // The levels in the record are rounded to whole counts (511.5 becomes 512, since lround rounds
    // halves away from zero), while the colour at 346 is computed from the unrounded mean.
    const auto count = [](double v) { return static_cast<std::int32_t>(std::lround(v)); };
    const ReadingRecord& last = held_.back().reading;
    ReadingRecord r = MakeReadingRecord({count(mean[0]), count(mean[1]), count(mean[2]), count(mean[3])}, last.time);
    r.board = last.board;

    CalibratedFields f;
    f.calibrated = true;
    f.colour = CalibratedValues(calibration.fit->matrix, mean, calibration.white);
    CalibratedSpread spread;
    spread.readings = Count();
    std::vector<double> values;
    for (int v = 0; v < kSpreadValueCount; ++v) {
        values.clear();
        for (const Held& h : held_)
            if (const auto value = CalibratedValue(h.colour, v)) values.push_back(*value);
        // A deviation is set only when at least two held readings define that value. A value
        // missing from some readings (no chromaticity, for example) is spread over the rest, and
        // with a single reading every deviation keeps its default.
        if (values.size() >= 2) spread.deviation[static_cast<std::size_t>(v)] = Describe(values).standardDeviation;
    }
    f.spread = spread;
    r.calibration = f;
    return r;
}

}  // namespace velk
