// SPDX-License-Identifier: MIT
// The seven series of the level history, in the order the history window
// lists them: the four levels as the main window shows them (blue after its
// gain) and the colour's hue (degrees), saturation and value (percent).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "colour/statistics.h"
#include "sensor/reading_history.h"

namespace velk {

enum class HistoryChannel { Red, Green, BlueGained, Clear, Hue, Saturation, Value };
inline constexpr std::size_t kHistoryChannelCount = 7;
inline constexpr std::array<HistoryChannel, kHistoryChannelCount> kHistoryChannels = {
    HistoryChannel::Red, HistoryChannel::Green,      HistoryChannel::BlueGained, HistoryChannel::Clear,
    HistoryChannel::Hue, HistoryChannel::Saturation, HistoryChannel::Value};

inline constexpr std::size_t Index(HistoryChannel c) { return static_cast<std::size_t>(c); }
inline constexpr bool IsLevel(HistoryChannel c) { return Index(c) < 4; }

// The record's field names (as in the CSV header and the JSON keys).
const char* ChannelKey(HistoryChannel channel);
// What the window calls it: "R", "G", "B′", "C", "H", "S", "V".
const char* ChannelLabel(HistoryChannel channel);
// The value in the channel's unit: levels as they are, hue in degrees,
// saturation and value in percent, at full precision.
double ChannelValue(const ReadingRecord& record, HistoryChannel channel);
// The top of the channel's fixed scale: 1023, 360 or 100.
double ChannelFullScale(HistoryChannel channel);

using ChannelStatistics = std::array<SeriesStatistics, kHistoryChannelCount>;
// Every channel over the entries [first, last) of the history; the hue as
// angles (DescribeAngles).
ChannelStatistics DescribeSpan(const ReadingHistory& history, std::size_t first, std::size_t last);

}  // namespace velk
