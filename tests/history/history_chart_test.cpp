// SPDX-License-Identifier: MIT
// The tool windows' pictures, on either system. The strip chart: a step, a
// gap and a ramp drawn where their times and levels put them; the picture
// grown reading by reading equals the one drawn whole; hidden traces and the
// reference view; the time axis and the legend. The chromaticity diagram:
// the point and the loci where its scale puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ui/chromaticity_diagram.h"
#include "ui/history_chart.h"

namespace velk {
namespace {

using Clock = std::chrono::system_clock;
constexpr std::int64_t kBase = 1'800'000'000'000;
// A plot 600 columns wide: 30 s at 50 ms a column.
constexpr int kWidth = HistoryChart::kLeftMargin + 600 + HistoryChart::kRightMargin;
constexpr int kHeight = 400;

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

bool ColumnHas(const Bitmap& image, int x, const CRect& panel, std::uint32_t colour)
{
    for (int y = panel.top; y < panel.bottom; ++y)
        if (image.Pixel(x, y) == colour) return true;
    return false;
}

TEST(HistoryChart, AStepAGapAndARampLandAtTheirTimesAndLevels)
{
    ReadingHistory h;
    FeedPattern(h);
    HistoryChart chart;
    chart.Resize(kWidth, kHeight);
    chart.SetView(ThirtySeconds());
    chart.Update(h, kBase + 29'900);
    const Bitmap img = chart.Image().ToBitmap();
    const CRect levels = chart.LevelPanel();
    ASSERT_EQ(levels.Width(), 600);
    EXPECT_EQ(chart.MsPerPixel(), 50.0);
    // The scale: 1023 on the top row, 0 on the bottom; the newest at the right.
    EXPECT_EQ(chart.YAt(HistoryChannel::Red, 1023), levels.top);
    EXPECT_EQ(chart.YAt(HistoryChannel::Red, 0), levels.bottom - 1);
    EXPECT_EQ(chart.XAt(kBase + 29'900), levels.right - 1);
    EXPECT_EQ(chart.XAt(kBase + 29'900 - 50 * 599), levels.left);

    const std::uint32_t red = ChannelColour(HistoryChannel::Red);
    const std::uint32_t green = ChannelColour(HistoryChannel::Green);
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
        EXPECT_EQ(img.Pixel(x, y), ChannelColour(p.channel));
        // and not a row away from where the level puts it
        EXPECT_NE(img.Pixel(x, y - 3), ChannelColour(p.channel));
        EXPECT_NE(img.Pixel(x, y + 3), ChannelColour(p.channel));
    }
    // The step is drawn as a rise between its last reading at 100 and its
    // first at 900.
    for (int level : {200, 500, 800}) {
        bool found = false;
        for (int x = chart.XAt(kBase + 9'900); x <= chart.XAt(kBase + 10'000); ++x)
            found = found || img.Pixel(x, chart.YAt(HistoryChannel::Red, level)) == red;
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
    EXPECT_EQ(chart.YAt(HistoryChannel::Hue, 360), chart.ColourPanel().top);
    EXPECT_EQ(chart.YAt(HistoryChannel::Value, 0), chart.ColourPanel().bottom - 1);
    for (HistoryChannel c : {HistoryChannel::Hue, HistoryChannel::Saturation, HistoryChannel::Value})
        EXPECT_EQ(img.Pixel(x, chart.YAt(c, ChannelValue(early, c))), ChannelColour(c)) << ChannelLabel(c);
    EXPECT_EQ(img.Pixel(chart.XAt(kBase + 15'000), chart.YAt(HistoryChannel::Green, 50)), green);
}

TEST(HistoryChart, GrownReadingByReadingItEqualsThePictureDrawnWhole)
{
    {
        HistoryView view = ThirtySeconds();
        view.spanMs = 20'000;  // shorter than the feed: the picture scrolls
        ReadingHistory grown;
        HistoryChart live;
        live.Resize(kWidth, kHeight);
        live.SetView(view);
        FeedPattern(grown, [&](std::int64_t t) { live.Update(grown, t); });
        const int wholes = live.WholeDrawings();

        HistoryChart whole;
        whole.Resize(kWidth, kHeight);
        whole.SetView(view);
        whole.Update(grown, kBase + 29'900);
        EXPECT_EQ(wholes, 1);  // only for the first reading
        int differing = 0;
        const Bitmap grownImage = live.Image().ToBitmap();
        const Bitmap wholeImage = whole.Image().ToBitmap();
        // Columns past the first few: a line entering from the left is clipped differently.
        for (const CRect& panel : {whole.LevelPanel(), whole.ColourPanel()})
            for (int y = panel.top; y < panel.bottom; ++y)
                for (int x = panel.left + 4; x < panel.right; ++x)
                    differing += grownImage.Pixel(x, y) != wholeImage.Pixel(x, y);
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
    chart.Resize(kWidth, kHeight);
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
    EXPECT_EQ(chart.Image().ToBitmap().Pixel(chart.XAt(kBase + 5'000), chart.YAt(HistoryChannel::Red, 700)),
              ChannelColour(HistoryChannel::Red));
}

TEST(HistoryChart, HiddenTracesAreNotDrawnAndTheReferenceViewPlotsPercent)
{
    ReadingHistory h;
    FeedPattern(h);
    HistoryView view = ThirtySeconds();
    view.shown[Index(HistoryChannel::Red)] = false;
    view.shown[Index(HistoryChannel::Hue)] = false;
    HistoryChart chart;
    chart.Resize(kWidth, kHeight);
    chart.SetView(view);
    chart.Update(h, kBase + 29'900);
    const Bitmap hidden = chart.Image().ToBitmap();
    for (int x = chart.LevelPanel().left; x < chart.LevelPanel().right; ++x) {
        ASSERT_FALSE(ColumnHas(hidden, x, chart.LevelPanel(), ChannelColour(HistoryChannel::Red))) << x;
        ASSERT_FALSE(ColumnHas(hidden, x, chart.ColourPanel(), ChannelColour(HistoryChannel::Hue))) << x;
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
    EXPECT_EQ(chart.YAt(HistoryChannel::Red, 900), chart.LevelPanel().top);
    const Bitmap relative = chart.Image().ToBitmap();
    EXPECT_EQ(relative.Pixel(chart.XAt(kBase + 15'000), chart.LevelPanel().top), ChannelColour(HistoryChannel::Red));
    const int y = chart.LevelPanel().top + static_cast<int>(std::lround((1.0 - 100.0 / 450.0 * 100.0 / 200.0) *
                                                                         (chart.LevelPanel().Height() - 1)));
    EXPECT_EQ(relative.Pixel(chart.XAt(kBase + 5'000), y), ChannelColour(HistoryChannel::Red));
}

// Text's ink: pixels in `box` darker than any grid line or background.
int Ink(const Bitmap& image, const CRect& box)
{
    int n = 0;
    for (int y = std::max(0, box.top); y < std::min(image.height, box.bottom); ++y)
        for (int x = std::max(0, box.left); x < std::min(image.width, box.right); ++x) {
            const std::uint32_t p = image.Pixel(x, y);
            n += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3 < 160;
        }
    return n;
}

TEST(HistoryChart, TheTimeAxisAndTheLegendAreDrawnInTheirBoxes)
{
    ReadingHistory h;
    FeedPattern(h);
    HistoryChart chart;
    chart.Resize(kWidth, kHeight);
    chart.SetView(ThirtySeconds());
    chart.Update(h, kBase + 29'900);
    const Bitmap img = chart.Image().ToBitmap();
    const CRect axis = chart.TimeAxis();
    EXPECT_EQ(axis.top, chart.ColourPanel().bottom);  // right under the lower panel
    EXPECT_GT(Ink(img, CRect{0, axis.top, HistoryChart::kLeftMargin - 2, axis.bottom}), 10) << "no caption";
    // Every 5 s; the first grid line's label would cover the caption.
    ASSERT_EQ(chart.TimeLabels().size(), 5u);
    for (const auto& label : chart.TimeLabels()) {
        SCOPED_TRACE(label.text);
        EXPECT_EQ(label.ms % 5'000, 0);
        EXPECT_EQ(label.text, FormatLocalTime(Clock::time_point(std::chrono::milliseconds(label.ms))).substr(11, 8));
        EXPECT_GE(label.box.top, axis.top);
        EXPECT_LE(label.box.bottom, axis.bottom);
        EXPECT_LE(std::abs((label.box.left + label.box.right) / 2 - label.x), 1);
        EXPECT_GT(Ink(img, label.box), 15);
    }
    // Between two labels: nothing but the tick.
    const auto& first = chart.TimeLabels()[0];
    const auto& second = chart.TimeLabels()[1];
    EXPECT_EQ(Ink(img, CRect{first.box.right + 1, axis.top + 4, second.box.left - 1, axis.bottom}), 0);
    ASSERT_EQ(chart.Legend().size(), kHistoryChannelCount);
    for (const auto& entry : chart.Legend()) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(img.Pixel((entry.swatch.left + entry.swatch.right) / 2, (entry.swatch.top + entry.swatch.bottom) / 2),
                  ChannelColour(entry.channel));
        EXPECT_GT(Ink(img, entry.box), 5);
        EXPECT_LE(entry.box.bottom, chart.LevelPanel().top - 1);
    }
}

// Pixels of one colour within `radius` of a point.
int Count(const Bitmap& image, PointF at, int radius, std::uint32_t colour)
{
    int n = 0;
    const int cx = static_cast<int>(std::lround(at.x));
    const int cy = static_cast<int>(std::lround(at.y));
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            n += x >= 0 && y >= 0 && x < image.width && y < image.height && image.Pixel(x, y) == colour;
    return n;
}

TEST(ChromaticityDiagram, ThePointAndTheLociLieWhereTheScalePutsThem)
{
    ChromaticityDiagram d;
    d.Resize(420, 450);
    const CRect plot = d.Plot();
    const double unit = plot.Width() / 0.8;
    EXPECT_NEAR(plot.Height(), 0.9 * unit, 1.0);
    const Chromaticity d65{0.3127, 0.3290};
    const PointF at = d.At(d65);
    EXPECT_NEAR(at.x, plot.left + 0.3127 * unit, 1e-9);
    EXPECT_NEAR(at.y, plot.bottom - 0.3290 * unit, 1e-9);

    const Bitmap with = d.Render(d65).ToBitmap();
    ASSERT_EQ(with.width, 420);
    EXPECT_EQ(with.Pixel(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))),
              ChromaticityDiagram::PointColour());
    EXPECT_GT(Count(with, at, 4, ChromaticityDiagram::PointColour()), 20);
    EXPECT_GT(Count(with, at, 6, RgbPixel(0, 0, 0)), 12);  // its outline
    // The spectral locus through 520 nm, the Planckian locus through
    // illuminant A; nowhere else near the middle of the diagram.
    EXPECT_GT(Count(with, d.At({0.0743, 0.8338}), 1, ChromaticityDiagram::SpectralColour()), 0);
    EXPECT_GT(Count(with, d.At({0.4476, 0.4074}), 1, ChromaticityDiagram::PlanckianColour()), 0);
    EXPECT_EQ(Count(with, d.At({0.3, 0.6}), 3, ChromaticityDiagram::PointColour()), 0);

    // The next picture has its own point only; without one, none.
    const Chromaticity a{0.4476, 0.4074};
    const Bitmap moved = d.Render(a).ToBitmap();
    EXPECT_EQ(Count(moved, at, 6, ChromaticityDiagram::PointColour()), 0);
    EXPECT_GT(Count(moved, d.At(a), 4, ChromaticityDiagram::PointColour()), 20);
    const Bitmap none = d.Render(std::nullopt).ToBitmap();
    EXPECT_EQ(Count(none, {210.0, 225.0}, 230, ChromaticityDiagram::PointColour()), 0);
    EXPECT_GT(Count(none, d.At({0.0743, 0.8338}), 1, ChromaticityDiagram::SpectralColour()), 0);
}

}  // namespace
}  // namespace velk
