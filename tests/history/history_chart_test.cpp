// SPDX-License-Identifier: MIT
// The strip chart as a picture: a step, a gap and a ramp drawn where their
// times and levels put them; the picture grown reading by reading equals the
// one drawn whole; hidden traces and the reference view.
#include <gtest/gtest.h>

#include <functional>

#include "ui/history_chart.h"

namespace velk {
namespace {

using Clock = std::chrono::system_clock;
constexpr std::int64_t kBase = 1'800'000'000'000;
// A plot 600 columns wide: 30 s at 50 ms a column.
const QSize kSize(HistoryChart::kLeftMargin + 600 + HistoryChart::kRightMargin, 400);

ReadingRecord At(std::int64_t ms, int r, int g, int b, int c)
{
    return MakeReadingRecord(Levels{r, g, b, c}, Clock::time_point(std::chrono::milliseconds(ms)));
}

// 0-10 s red 100, 10-20 s red 900, silent 20-23 s, then green ramping 0 to
// 1000 until 30 s; blue 300 (B' 330) and clear 600 throughout; every 100 ms.
void FeedPattern(ReadingHistory& h, const std::function<void(std::int64_t)>& after = {})
{
    for (std::int64_t t = 0; t < 30'000; t += 100) {
        if (t >= 20'000 && t < 23'000) continue;
        const int red = t < 10'000 ? 100 : 900;
        const int green = t >= 23'000 ? static_cast<int>((t - 23'000) * 1000 / 7'000) : 50;
        h.Append(At(kBase + t, red, green, 300, 600));
        if (after) after(kBase + t);
    }
}

HistoryView ThirtySeconds()
{
    HistoryView v;
    v.spanMs = 30'000;
    return v;
}

bool ColumnHas(const QImage& image, int x, const QRect& panel, QColor colour)
{
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        if (image.pixel(x, y) == colour.rgb()) return true;
    return false;
}

TEST(HistoryChart, AStepAGapAndARampLandAtTheirTimesAndLevels)
{
    ReadingHistory h;
    FeedPattern(h);
    HistoryChart chart;
    chart.Resize(kSize);
    chart.SetView(ThirtySeconds());
    chart.Update(h, kBase + 29'900);
    const QImage& img = chart.Image();
    const QRect levels = chart.LevelPanel();
    ASSERT_EQ(levels.width(), 600);
    EXPECT_EQ(chart.MsPerPixel(), 50.0);
    // The scale: 1023 on the top row, 0 on the bottom; the newest at the right.
    EXPECT_EQ(chart.YAt(HistoryChannel::Red, 1023), levels.top());
    EXPECT_EQ(chart.YAt(HistoryChannel::Red, 0), levels.bottom());
    EXPECT_EQ(chart.XAt(kBase + 29'900), levels.right());
    EXPECT_EQ(chart.XAt(kBase + 29'900 - 50 * 599), levels.left());

    const QColor red = ChannelColour(HistoryChannel::Red);
    const QColor green = ChannelColour(HistoryChannel::Green);
    const struct {
        std::int64_t t;
        HistoryChannel channel;
        int level;
    } points[] = {
        {2'000, HistoryChannel::Red, 100},   {9'000, HistoryChannel::Red, 100},
        {12'000, HistoryChannel::Red, 900},  {19'000, HistoryChannel::Red, 900},
        {23'000, HistoryChannel::Green, 0},  {26'500, HistoryChannel::Green, 500},
        {29'400, HistoryChannel::Green, 914}, {5'000, HistoryChannel::Clear, 600},
        {5'000, HistoryChannel::BlueGained, 330},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.t) + " ms, level " + std::to_string(p.level));
        const int x = chart.XAt(kBase + p.t);
        const int y = chart.YAt(p.channel, p.level);
        EXPECT_EQ(img.pixel(x, y), ChannelColour(p.channel).rgb());
        // and not a row away from where the level puts it
        EXPECT_NE(img.pixel(x, y - 3), ChannelColour(p.channel).rgb());
        EXPECT_NE(img.pixel(x, y + 3), ChannelColour(p.channel).rgb());
    }
    // The step is drawn as a rise between its last reading at 100 and its
    // first at 900.
    for (int level : {200, 500, 800}) {
        bool found = false;
        for (int x = chart.XAt(kBase + 9'900); x <= chart.XAt(kBase + 10'000); ++x)
            found = found || img.pixel(x, chart.YAt(HistoryChannel::Red, level)) == red.rgb();
        EXPECT_TRUE(found) << level;
    }
    // The gap: no trace at all in its columns, on either panel.
    for (std::int64_t t : {20'100, 21'500, 22'850}) {
        SCOPED_TRACE(t);
        const int x = chart.XAt(kBase + t);
        for (HistoryChannel c : kHistoryChannels)
            EXPECT_FALSE(ColumnHas(img, x, chart.PanelOf(c), ChannelColour(c))) << ChannelLabel(c);
    }
    // The lower panel: H (0-360 degrees), S and V (0-100 %) of the first
    // half's reading at their rows.
    const ReadingRecord early = At(0, 100, 50, 300, 600);
    const int x = chart.XAt(kBase + 5'000);
    EXPECT_EQ(chart.YAt(HistoryChannel::Hue, 360), chart.ColourPanel().top());
    EXPECT_EQ(chart.YAt(HistoryChannel::Value, 0), chart.ColourPanel().bottom());
    for (HistoryChannel c : {HistoryChannel::Hue, HistoryChannel::Saturation, HistoryChannel::Value})
        EXPECT_EQ(img.pixel(x, chart.YAt(c, ChannelValue(early, c))), ChannelColour(c).rgb()) << ChannelLabel(c);
    EXPECT_EQ(img.pixel(chart.XAt(kBase + 15'000), chart.YAt(HistoryChannel::Green, 50)), green.rgb());
}

TEST(HistoryChart, GrownReadingByReadingItEqualsThePictureDrawnWhole)
{
    {
        HistoryView view = ThirtySeconds();
        view.spanMs = 20'000;  // shorter than the feed: the picture scrolls
        ReadingHistory grown;
        HistoryChart live;
        live.Resize(kSize);
        live.SetView(view);
        FeedPattern(grown, [&](std::int64_t t) { live.Update(grown, t); });
        const int wholes = live.WholeDrawings();

        HistoryChart whole;
        whole.Resize(kSize);
        whole.SetView(view);
        whole.Update(grown, kBase + 29'900);
        EXPECT_EQ(wholes, 1);  // only for the first reading
        int differing = 0;
        // Columns past the first few: a line entering from the left is clipped differently.
        for (const QRect& panel : {whole.LevelPanel(), whole.ColourPanel()})
            for (int y = panel.top(); y <= panel.bottom(); ++y)
                for (int x = panel.left() + 4; x <= panel.right(); ++x)
                    differing += live.Image().pixel(x, y) != whole.Image().pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST(HistoryChart, AnAutomaticScaleFitsWhatIsShownAndGrowsWhenAReadingLeavesIt)
{
    ReadingHistory h;
    HistoryView view = ThirtySeconds();
    view.autoScale = true;
    view.shown = {true, false, false, false, false, true, true};  // red; S and V
    HistoryChart chart;
    chart.Resize(kSize);
    chart.SetView(view);
    for (int i = 0; i < 50; ++i) {
        h.Append(At(kBase + 100 * i, 400 + i % 5, 0, 0, 0));
        chart.Update(h, kBase + 100 * i);
    }
    EXPECT_LE(chart.ScaleLow()[0], 400.0);
    EXPECT_GE(chart.ScaleHigh()[0], 404.0);
    EXPECT_LT(chart.ScaleHigh()[0] - chart.ScaleLow()[0], 20.0);  // far tighter than 0 to 1023
    const int drawn = chart.WholeDrawings();
    h.Append(At(kBase + 5'000, 700, 0, 0, 0));
    chart.Update(h, kBase + 5'000);
    EXPECT_EQ(chart.WholeDrawings(), drawn + 1);
    EXPECT_GE(chart.ScaleHigh()[0], 700.0);
    EXPECT_EQ(chart.Image().pixel(chart.XAt(kBase + 5'000), chart.YAt(HistoryChannel::Red, 700)),
              ChannelColour(HistoryChannel::Red).rgb());
}

TEST(HistoryChart, HiddenTracesAreNotDrawnAndTheReferenceViewPlotsPercent)
{
    ReadingHistory h;
    FeedPattern(h);
    HistoryView view = ThirtySeconds();
    view.shown[Index(HistoryChannel::Red)] = false;
    view.shown[Index(HistoryChannel::Hue)] = false;
    HistoryChart chart;
    chart.Resize(kSize);
    chart.SetView(view);
    chart.Update(h, kBase + 29'900);
    for (int x = chart.LevelPanel().left(); x <= chart.LevelPanel().right(); ++x) {
        ASSERT_FALSE(ColumnHas(chart.Image(), x, chart.LevelPanel(), ChannelColour(HistoryChannel::Red))) << x;
        ASSERT_FALSE(ColumnHas(chart.Image(), x, chart.ColourPanel(), ChannelColour(HistoryChannel::Hue))) << x;
    }

    Reference ref;
    ref.mean = {450, 50, 330, 600, 0, 50, 50};
    view = ThirtySeconds();
    view.reference = ref;
    view.relative = true;
    chart.SetView(view);
    chart.Update(h, kBase + 29'900);
    // Red 900 against 450 is 200 %: the top row of the 0-200 % scale; 100
    // against 450 is 22.2 %.
    EXPECT_EQ(chart.YAt(HistoryChannel::Red, 900), chart.LevelPanel().top());
    EXPECT_EQ(chart.Image().pixel(chart.XAt(kBase + 15'000), chart.LevelPanel().top()),
              ChannelColour(HistoryChannel::Red).rgb());
    const int y = chart.LevelPanel().top() +
                  static_cast<int>(std::lround((1.0 - 100.0 / 450.0 * 100.0 / 200.0) * (chart.LevelPanel().height() - 1)));
    EXPECT_EQ(chart.Image().pixel(chart.XAt(kBase + 5'000), y), ChannelColour(HistoryChannel::Red).rgb());
}

}  // namespace
}  // namespace velk
