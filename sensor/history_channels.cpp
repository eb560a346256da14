// SPDX-License-Identifier: MIT
#include "sensor/history_channels.h"

#include <vector>

namespace velk {

const char* ChannelKey(HistoryChannel channel)
{
    static const char* const keys[] = {"red", "green", "blue_gained", "clear", "hue", "saturation", "value"};
    // Index is the enum's ordinal, so the order of this table, and of the labels below, must
    // follow HistoryChannel's declaration.
    return keys[Index(channel)];
}

const char* ChannelLabel(HistoryChannel channel)
{
    static const char* const labels[] = {"R", "G", "B′", "C", "H", "S", "V"};
    return labels[Index(channel)];
}

double ChannelValue(const ReadingRecord& r, HistoryChannel channel)
{
    switch (channel) {
    case HistoryChannel::Red: return r.red;
    case HistoryChannel::Green: return r.green;
    case HistoryChannel::BlueGained: return r.blueGained;
    case HistoryChannel::Clear: return r.clear;
    case HistoryChannel::Hue: return r.hsv.hue;
    // Saturation and value become percent, so 0.425 gives 42.5.
    case HistoryChannel::Saturation: return r.hsv.saturation * 100.0;
    case HistoryChannel::Value: return r.hsv.value * 100.0;
    }
    // Reached only for a value outside the seven enumerators.
    return 0.0;
}

double ChannelFullScale(HistoryChannel channel)
{
    // The four level channels share 1023, hue gets 360 and saturation and value get 100.
    if (IsLevel(channel)) return 1023.0;
    return channel == HistoryChannel::Hue ? 360.0 : 100.0;
}

ChannelStatistics DescribeSpan(const ReadingHistory& history, std::size_t first, std::size_t last)
{
    ChannelStatistics result{};
    // A last past the end is clamped, and an empty or reversed span returns default statistics.
    if (last > history.size()) last = history.size();
    if (first >= last) return result;
    // One buffer is refilled for each channel in turn.
    std::vector<double> series(last - first);
    for (HistoryChannel c : kHistoryChannels) {
        for (std::size_t i = first; i < last; ++i) series[i - first] = ChannelValue(history[i].record, c);
        result[Index(c)] = c == HistoryChannel::Hue ? DescribeAngles(series) : Describe(series);
    }
    return result;
}

}  // namespace velk
