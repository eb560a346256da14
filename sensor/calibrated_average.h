// SPDX-License-Identifier: MIT
// Several readings through a calibration as one: the colour of their mean
// levels, and how far a single reading strays (the sample standard deviation
// of each calibrated value over the readings, in that value's own units).
// The window averages the last N readings as they come; velk-cli writes one
// record for every N.
#pragma once

#include <deque>
#include <optional>

#include "sensor/calibration_file.h"
#include "sensor/reading_record.h"

namespace velk {

// One value of a calibrated colour by that order; nullopt where undefined.
std::optional<double> CalibratedValue(const CalibratedColour& colour, int index);

class CalibratedAverage {
public:
    // Averages the last `readings` (at least 1).
    explicit CalibratedAverage(int readings);

    int Size() const { return size_; }
    // A smaller size drops the oldest readings held.
    void Resize(int readings);
    // A calibrated reading is kept (the oldest dropped beyond the size); one
    // that is not calibrated starts the average over, since the readings
    // before it were taken under other conditions.
    void Add(const ReadingRecord& reading);
    void Clear() { held_.clear(); }
    int Count() const { return static_cast<int>(held_.size()); }
    bool Full() const { return Count() == size_; }

    // The last reading with the mean of the levels held (rounded to counts,
    // the hue, saturation and value from them) and the calibrated colour of
    // their exact mean, with the spread of a single reading; nullopt while
    // nothing is held.
    std::optional<ReadingRecord> Mean(const Calibration& calibration) const;

private:
    struct Held {
        ReadingRecord reading;
        CalibratedColour colour;
    };
    int size_;
    std::deque<Held> held_;
};

}  // namespace velk
