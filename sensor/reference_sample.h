// SPDX-License-Identifier: MIT
// A reference sample: the mean of a number of readings of a known sample, to
// which later readings are compared (level ratios in percent, differences in
// hue, saturation and value), kept in a small JSON file between runs.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colorimetry.h"
#include "sensor/history_channels.h"

namespace velk {

inline constexpr int kDefaultReferenceCount = 20;

struct Reference {
    // Means in the channels' units (HistoryChannel); the hue as the mean
    // direction, so that samples either side of 0° average near 0°, not 180°.
    std::array<double, kHistoryChannelCount> mean{};
    int count = 0;
    std::string taken;  // when: ISO 8601 local time of the last reading taken
    // The means of the calibrated values, when every reading taken was
    // calibrated.
    std::optional<Xyz> xyz;
    std::optional<Lab> lab;
};

// Collects the next `count` readings into a reference.
class ReferenceTaker {
public:
    void Start(int count);
    void Cancel() { target_ = 0; taken_ = 0; }
    bool Active() const { return target_ > 0; }
    int Taken() const { return taken_; }
    int Target() const { return target_; }
    // Adds a reading while active; the reference once the last one is in.
    std::optional<Reference> Add(const ReadingRecord& record);

private:
    int target_ = 0;
    int taken_ = 0;
    std::array<double, kHistoryChannelCount> sum_{};
    std::vector<double> hues_;
    int calibrated_ = 0;
    Xyz xyzSum_;
    Lab labSum_;
};

// A reading against the reference: levels as percent of the reference's
// (NaN where the reference level is 0), H, S and V as differences (hue in
// -180 up to 180 degrees, S and V in percentage points).
std::array<double, kHistoryChannelCount> CompareToReference(const ReadingRecord& record, const Reference& reference);
// One channel's value as the chart shows it relative to the reference.
double RelativeToReference(double value, HistoryChannel channel, const Reference& reference);

std::string ReferenceToJson(const Reference& reference);
// nullopt with a reason in *error for text that is not a reference file.
std::optional<Reference> ReferenceFromJson(std::string_view text, std::string* error);

}  // namespace velk
