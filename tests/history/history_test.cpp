// SPDX-License-Identifier: MIT
// The level history's pure parts: the ring, the statistics of a span, the
// reference sample and its file.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "colour/hsv.h"
#include "sensor/history_channels.h"
#include "sensor/reading_history.h"
#include "sensor/reference_sample.h"

namespace velk {
namespace {

using Clock = std::chrono::system_clock;
// Test times are whole milliseconds since the epoch, offset from this base so that entries 100 ms
// apart are easy to read in the expectations.
constexpr std::int64_t kBase = 1'800'000'000'000;  // an afternoon in 2027, in ms

// Builds a record from four levels at a time in milliseconds; MakeReadingRecord derives the HSV
// and the gained blue that later tests read back.
ReadingRecord At(std::int64_t ms, int r, int g, int b, int c)
{
    return MakeReadingRecord(Levels{r, g, b, c}, Clock::time_point(std::chrono::milliseconds(ms)));
}

TEST(ReadingHistory, KeepsTheNewestUpToItsCapacityOldestFirst)
{
    // Capacity 5 with 12 appended: only readings 7 to 11 stay, h[0] is the oldest (red 7) and
    // back() is reading 11 at kBase + 1100, while appended() still counts all 12.
    ReadingHistory h(5);
    for (int i = 0; i < 12; ++i) h.Append(At(kBase + 100 * i, i, 0, 0, 0));
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h.appended(), 12u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(h[i].record.red, static_cast<int>(7 + i));
    EXPECT_EQ(h.back().atMs, kBase + 1100);
}

TEST(ReadingHistory, HoldsAnHourAtTheFastestRate)
{
    // An hour at 20 readings a second is 3600 × 20 = 72,000 entries.
    EXPECT_GE(ReadingHistory().capacity(), 3600u * 20u);
}

TEST(ReadingHistory, GapsAfterSilenceAfterAMarkAndWhenTheClockGoesBack)
{
    ReadingHistory h;
    // Each step says whether MarkGap comes before the append, the gapBefore expected and the atMs
    // the ring places the entry at; the steps depend on their order, since each is judged against
    // the one before.
    const struct {
        std::int64_t at;
        bool mark;
        bool gap;
        std::int64_t placed;
    } steps[] = {
        {kBase, false, true, kBase},                 // the first has nothing before it
        {kBase + 100, false, false, kBase + 100},
        {kBase + 1100, false, false, kBase + 1100},  // exactly the limit: no gap
        {kBase + 2101, false, true, kBase + 2101},   // silent for more than a second
        {kBase + 2200, true, true, kBase + 2200},    // after MarkGap
        {kBase + 2000, false, true, kBase + 2200},   // the clock went back: placed at the last time
        {kBase + 2300, false, false, kBase + 2300},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at - kBase);
        if (s.mark) h.MarkGap();
        h.Append(At(s.at, 1, 2, 3, 4));
        EXPECT_EQ(h.back().gapBefore, s.gap);
        EXPECT_EQ(h.back().atMs, s.placed);
        EXPECT_EQ(MillisecondsSinceEpoch(h.back().record.time), s.at);  // the record keeps its own time
    }
}

TEST(ReadingHistory, FindsSpansAndNearestEntriesAcrossTheWrap)
{
    ReadingHistory h(10);
    // Index i now holds red 15 + i at kBase + 1500 + 100 i.
    for (int i = 0; i < 25; ++i) h.Append(At(kBase + 100 * i, i, 0, 0, 0));  // kept: 15 to 24
    // Between returns a half-open index range: 1700 to 2000 covers indices 2 to 5, so a reading
    // exactly at the end time is included.
    EXPECT_EQ(h.Between(kBase + 1700, kBase + 2000), (std::pair<std::size_t, std::size_t>{2, 6}));
    // The first entry at or after 1650 is 1700 (index 2) and the last at or before 1999 is 1900
    // (index 4), giving {2, 5}.
    EXPECT_EQ(h.Between(kBase + 1650, kBase + 1999), (std::pair<std::size_t, std::size_t>{2, 5}));
    // A span wholly before the kept readings gives an empty range at 0, one wholly after gives an
    // empty range at size().
    EXPECT_EQ(h.Between(kBase, kBase + 1000), (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_EQ(h.Between(kBase + 9000, kBase + 9999), (std::pair<std::size_t, std::size_t>{10, 10}));
    // 1849 is 49 ms from reading 18 and 51 ms from reading 19; 1851 tips the other way; a time
    // before everything gives the oldest.
    EXPECT_EQ(h[h.Nearest(kBase + 1849)].record.red, 18);
    EXPECT_EQ(h[h.Nearest(kBase + 1851)].record.red, 19);
    EXPECT_EQ(h[h.Nearest(0)].record.red, 15);
    EXPECT_EQ(ReadingHistory(4).Nearest(kBase), 0u);  // empty: size()
}

TEST(ReadingHistory, MemoryStaysFlatOverAWeekOfSyntheticReadings)
{
    ReadingHistory h;
    h.Append(At(kBase, 0, 0, 0, 0));
    // The address of the first entry, compared at the end to show the ring never moved its
    // storage.
    const HistoryEntry* storage = &h[0];
    const std::size_t capacity = h.capacity();
    // A week at 20 readings a second would be 12 million; a tenth of that
    // wraps the ring many times over.
    const std::int64_t n = 1'200'000;
    for (std::int64_t i = 1; i < n; ++i) h.Append(At(kBase + 50 * i, static_cast<int>(i % 1024), 0, 0, 0));
    EXPECT_EQ(h.capacity(), capacity);
    EXPECT_EQ(h.size(), capacity);
    EXPECT_EQ(h.appended(), static_cast<std::uint64_t>(n));
    EXPECT_EQ(h.back().atMs, kBase + 50 * (n - 1));
    // The oldest kept entry is the one appended capacity entries before the last, number n -
    // capacity.
    EXPECT_EQ(h[0].atMs, kBase + 50 * (n - static_cast<std::int64_t>(capacity)));
    // Still the same storage: nothing was allocated on the way.
    const HistoryEntry* oldest = &h[0];
    EXPECT_GE(oldest, storage);
    EXPECT_LT(oldest, storage + capacity);
}

TEST(HistoryStatistics, DescribeSpanMatchesValuesComputedHere)
{
    ReadingHistory h;
    const int reds[] = {100, 200, 300, 400, 1000};
    for (int i = 0; i < 5; ++i) h.Append(At(kBase + 100 * i, reds[i], 50 * i, 10 * i, 7));
    // The span is half-open: reds 200, 300, 400 give mean 300, and squared deviations 10,000 + 0 +
    // 10,000 over n - 1 = 2 give 10,000, so the deviation is 100.
    const ChannelStatistics s = DescribeSpan(h, 1, 4);  // readings 1 to 3
    const SeriesStatistics& red = s[Index(HistoryChannel::Red)];
    EXPECT_EQ(red.count, 3u);
    EXPECT_DOUBLE_EQ(red.mean, 300.0);
    EXPECT_DOUBLE_EQ(red.standardDeviation, 100.0);
    EXPECT_DOUBLE_EQ(red.minimum, 200.0);
    EXPECT_DOUBLE_EQ(red.maximum, 400.0);
    // B' after the gain: 10, 20, 30 -> 11, 22, 33.
    EXPECT_DOUBLE_EQ(s[Index(HistoryChannel::BlueGained)].mean, 22.0);
    EXPECT_DOUBLE_EQ(s[Index(HistoryChannel::Clear)].standardDeviation, 0.0);
    // V in percent: max(R, G, B') / 1023 * 100.
    double sum = 0.0;
    // Blue is passed as 11 i because V is taken from the gained blue, not the raw one.
    for (int i = 1; i < 4; ++i) sum += RgbToHsv(reds[i], 50 * i, 11 * i).value * 100.0;
    EXPECT_NEAR(s[Index(HistoryChannel::Value)].mean, sum / 3.0, 1e-12);
    // An empty span (first equals last) gives a count of 0.
    EXPECT_EQ(DescribeSpan(h, 3, 3)[0].count, 0u);
}

TEST(Reference, TheMeanOfTheNextNReadingsWithTheHueAveragedRoundTheCircle)
{
    ReferenceTaker taker;
    EXPECT_FALSE(taker.Add(At(kBase, 1, 1, 1, 1)));  // not started: ignored
    taker.Start(4);
    // Reds around hue 0: two just below 360, two just above 0.
    const int rgb[4][3] = {{1000, 0, 20}, {1000, 0, 40}, {1000, 20, 0}, {1000, 40, 0}};
    std::optional<Reference> ref;
    double hueX = 0, hueY = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(ref.has_value());
        // B' = B * 110 / 100: feed B so that B' is what the table says.
        const ReadingRecord r = At(kBase + 100 * i, rgb[i][0], rgb[i][1], rgb[i][2] * 10 / 11, 100 + i);
        // The expected hue is the circular mean: the sum of unit vectors, built from each record's
        // own hue, turned back to an angle with atan2.
        hueX += std::cos(r.hsv.hue * M_PI / 180);
        hueY += std::sin(r.hsv.hue * M_PI / 180);
        ref = taker.Add(r);
    }
    ASSERT_TRUE(ref.has_value());
    // The Nth reading ends the taking: only that Add returns a reference, and the taker is no
    // longer active.
    EXPECT_FALSE(taker.Active());
    EXPECT_EQ(ref->count, 4);
    // Clear levels 100 to 103 average to 101.5.
    EXPECT_DOUBLE_EQ(ref->mean[Index(HistoryChannel::Clear)], 101.5);
    double hue = std::atan2(hueY, hueX) * 180 / M_PI;
    // atan2 gives -180 to 180; negative angles are moved into 0 to 360 as the reference keeps
    // them.
    if (hue < 0) hue += 360;
    EXPECT_NEAR(ref->mean[Index(HistoryChannel::Hue)], hue, 1e-9);
    EXPECT_TRUE(ref->mean[Index(HistoryChannel::Hue)] < 5 || ref->mean[Index(HistoryChannel::Hue)] > 355)
        << ref->mean[Index(HistoryChannel::Hue)];
}

TEST(Reference, RatiosInPercentAndDifferencesInHueSaturationAndValue)
{
    Reference ref;
    // Means in channel order: red, green, gained blue, clear, hue, saturation, value.
    ref.mean = {400, 200, 0, 1000, 10, 50, 40};
    const ReadingRecord r = At(kBase, 500, 100, 200, 1000);  // B' 220
    const auto c = CompareToReference(r, ref);
    // Level channels are compared as reading / reference × 100: 500 / 400 gives 125.
    EXPECT_DOUBLE_EQ(c[Index(HistoryChannel::Red)], 125.0);
    EXPECT_DOUBLE_EQ(c[Index(HistoryChannel::Green)], 50.0);
    EXPECT_TRUE(std::isnan(c[Index(HistoryChannel::BlueGained)]));  // against 0
    EXPECT_DOUBLE_EQ(c[Index(HistoryChannel::Clear)], 100.0);
    // Hue 342 against 10: -28, not +332.
    EXPECT_NEAR(r.hsv.hue, 342.0, 1e-9);
    // The hue difference is wrapped into a signed range: 342 - 10 = 332 becomes -28.
    EXPECT_NEAR(c[Index(HistoryChannel::Hue)], -28.0, 1e-9);
    // Saturation and value are differences in percentage points, not ratios.
    EXPECT_NEAR(c[Index(HistoryChannel::Saturation)], r.hsv.saturation * 100.0 - 50.0, 1e-9);
    EXPECT_NEAR(c[Index(HistoryChannel::Value)], r.hsv.value * 100.0 - 40.0, 1e-9);
}

TEST(Reference, TheFileReadsBackAndOtherFilesAreRefused)
{
    Reference ref;
    // Values with many digits check that the JSON round trip keeps each double exactly, since mean
    // is compared with EXPECT_EQ.
    ref.mean = {512.25, 640.5, 800.125, 1023, 213.3333333333333, 36.0, 78.20136852394917};
    ref.count = 20;
    ref.taken = "2026-12-12T15:39:17.250+09:00";
    std::string error;
    const auto back = ReferenceFromJson(ReferenceToJson(ref), &error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(back->mean, ref.mean);
    EXPECT_EQ(back->count, 20);
    EXPECT_EQ(back->taken, ref.taken);

    // Texts refused: empty, not an object, another format, another version, channels missing, and
    // a channel given as a string; each must also leave an error message.
    const char* bad[] = {
        "", "[1,2]", "{\"format\":\"other\",\"version\":1}",
        "{\"format\":\"velk-reference\",\"version\":2,\"red\":1}",
        "{\"format\":\"velk-reference\",\"version\":1,\"red\":1,\"green\":2}",  // channels missing
        "{\"format\":\"velk-reference\",\"version\":1,\"red\":\"1\",\"green\":2,\"blue_gained\":3,\"clear\":4,"
        "\"hue\":5,\"saturation\":6,\"value\":7}",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        error.clear();
        EXPECT_FALSE(ReferenceFromJson(text, &error).has_value());
        EXPECT_FALSE(error.empty());
    }
}

TEST(Reference, TakenCalibratedItKeepsTheMeanXyzAndLabInItsFileAndOldFilesStillLoad)
{
    // Scales the XYZ and Lab of a copy of the record by k and marks it calibrated.
    auto calibrated = [](ReadingRecord r, double k) {
        CalibratedFields f;
        f.calibrated = true;
        f.colour.xyz = {10 * k, 20 * k, 30 * k};
        f.colour.lab = {50 + k, -k, 2 * k};
        r.calibration = f;
        return r;
    };
    ReferenceTaker taker;
    taker.Start(2);
    EXPECT_FALSE(taker.Add(calibrated(At(kBase, 100, 200, 300, 400), 1)));
    const auto ref = taker.Add(calibrated(At(kBase + 100, 100, 200, 300, 400), 3));
    ASSERT_TRUE(ref && ref->xyz && ref->lab);
    // The mean of k = 1 and k = 3 is 2: X = 10 × 2 = 20, Z = 60, L = 52, a = -2, b = 4.
    EXPECT_DOUBLE_EQ(ref->xyz->X, 20.0);
    EXPECT_DOUBLE_EQ(ref->xyz->Z, 60.0);
    EXPECT_DOUBLE_EQ(ref->lab->L, 52.0);
    EXPECT_DOUBLE_EQ(ref->lab->a, -2.0);
    EXPECT_DOUBLE_EQ(ref->lab->b, 4.0);
    std::string error;
    const auto back = ReferenceFromJson(ReferenceToJson(*ref), &error);
    ASSERT_TRUE(back && back->xyz && back->lab) << error;
    // Y = 20 × 2 = 40 survives the file.
    EXPECT_DOUBLE_EQ(back->xyz->Y, 40.0);
    EXPECT_DOUBLE_EQ(back->lab->b, 4.0);

    // One reading not calibrated (other settings): no colour for the mean.
    taker.Start(2);
    taker.Add(calibrated(At(kBase, 100, 200, 300, 400), 1));
    ReadingRecord plain = At(kBase + 100, 100, 200, 300, 400);
    plain.calibration = CalibratedFields{};
    const auto mixed = taker.Add(plain);
    ASSERT_TRUE(mixed);
    EXPECT_FALSE(mixed->xyz || mixed->lab);
    // Without colour, the file has no "X" key at all.
    EXPECT_EQ(ReferenceToJson(*mixed).find("\"X\""), std::string::npos);

    // A file written before references had colour, and files with part of it.
    const std::string old = R"({"format": "velk-reference", "version": 1, "count": 5, "red": 900, "green": 300,
        "blue_gained": 220, "clear": 700, "hue": 350.5, "saturation": 66.7, "value": 88)";
    // The old text is left without its closing brace so that the loop below can append partial
    // colour fields.
    const auto loaded = ReferenceFromJson(old + "}", &error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_FALSE(loaded->xyz || loaded->lab);
    // XYZ without Lab, and Lab with "b" as a string, are both refused, so colour is read all or
    // nothing.
    for (const char* part : {R"(, "X": 1, "Y": 2, "Z": 3})", R"(, "X": 1, "Y": 2, "Z": 3, "L": 4, "a": 5, "b": "6"})"}) {
        SCOPED_TRACE(part);
        error.clear();
        EXPECT_FALSE(ReferenceFromJson(old + part, &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace velk
