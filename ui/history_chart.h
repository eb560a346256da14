// SPDX-License-Identifier: MIT
// The level history's strip chart as a picture: the four levels on an upper
// panel, hue, saturation and value on a lower one, time running to the right.
// As readings come, the picture scrolls what it has and draws only the new
// stretch; it is drawn whole only when the view, its size or its scale change.
// On the window layer's surfaces, no toolkit.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/rect.h"
#include "sensor/history_channels.h"
#include "sensor/reference_sample.h"

namespace velk {

// A channel's colour in the chart and beside its figures: the colour its
// bar's caption names (red, green, blue, a grey for clear) and three of their
// own for hue, saturation and value.
std::uint32_t ChannelColour(HistoryChannel channel);  // RgbPixel

struct HistoryView {
    std::int64_t spanMs = 120'000;
    bool autoScale = false;
    std::array<bool, kHistoryChannelCount> shown{true, true, true, true, true, true, true};
    // Against the reference (when there is one): levels as percent of it, H,
    // S and V as differences.
    bool relative = false;
    std::optional<Reference> reference;

    bool Relative() const { return relative && reference.has_value(); }
};

class HistoryChart {
public:
    static constexpr int kLeftMargin = 44;
    static constexpr int kRightMargin = 40;
    static constexpr int kTopMargin = 20;     // the legend
    static constexpr int kBottomMargin = 20;  // the time axis
    static constexpr int kPanelGap = 14;

    void Resize(int width, int height);
    void SetView(const HistoryView& view);
    const HistoryView& View() const { return view_; }

    // The picture of the span ending at endMs: scrolled, with what came since
    // the last call drawn in, or drawn whole when that is due.
    void Update(const ReadingHistory& history, std::int64_t endMs);
    // The next Update draws the picture whole.
    void Invalidate() { whole_ = true; }

    const Surface& Image() const { return image_; }
    // What changed in the picture since the last call: what a view repaints.
    CRect TakeDamage() { return std::exchange(damage_, CRect()); }
    int WholeDrawings() const { return wholeDrawings_; }

    // ---- geometry of the picture as last drawn
    CRect LevelPanel() const { return panels_[0]; }
    CRect ColourPanel() const { return panels_[1]; }
    CRect PanelOf(HistoryChannel channel) const { return panels_[IsLevel(channel) ? 0 : 1]; }
    std::int64_t EndMs() const { return endCol_ * msPerPx_ + msPerPx_ - 1; }
    double MsPerPixel() const { return static_cast<double>(msPerPx_); }
    // The column of a time (may lie outside the panels), and the time at the
    // start of a column.
    int XAt(std::int64_t ms) const;
    std::int64_t TimeAt(int x) const;
    // The row of a channel's value as plotted (relative when the view is).
    int YAt(HistoryChannel channel, double value) const;
    // The bounds of each panel's scale, in the panel's units (the upper's in
    // levels or percent, the lower's as a fraction of the full scale).
    std::array<double, 2> ScaleLow() const { return low_; }
    std::array<double, 2> ScaleHigh() const { return high_; }

    // The time axis under the lower panel: the local time at grid lines.
    struct TimeLabel {
        int x = 0;             // the grid line's column
        std::int64_t ms = 0;   // its time
        std::string text;      // "hh:mm:ss" ("hh:mm" for grid lines minutes apart)
        CRect box;             // where the text is drawn
    };
    const std::vector<TimeLabel>& TimeLabels() const { return timeLabels_; }
    CRect TimeAxis() const;  // the strip under the lower panel
    // The legend above the upper panel: a swatch of each shown channel's
    // colour and its name.
    struct LegendEntry {
        HistoryChannel channel;
        CRect swatch;
        std::string text;  // UTF-8
        CRect box;
    };
    const std::vector<LegendEntry>& Legend() const { return legend_; }

private:
    struct Point {
        std::int64_t col = 0;
        int y = 0;
        bool valid = false;
    };
    // The value on the panel's axis: relative if the view is; the lower
    // panel's as a fraction of full scale.
    double Plotted(HistoryChannel channel, double value) const;
    int RowOf(int panel, double plotted) const;
    void DrawWhole(const ReadingHistory& history, std::int64_t endMs);
    void DrawEntry(Canvas& canvas, const HistoryEntry& entry);
    void Scroll(std::int64_t columns);
    void PaintBackground(int fromX, int toX);  // plot columns [fromX, toX)
    void PaintAxes();
    void PaintLegend(Canvas& canvas);
    void PaintTimeAxis();
    bool FitsScale(const HistoryEntry& entry) const;
    void FitScale(const ReadingHistory& history, std::size_t first, std::size_t last);
    int PlotLeft() const { return kLeftMargin; }
    int PlotWidth() const { return std::max(1, image_.Width() - kLeftMargin - kRightMargin); }

    Surface image_;
    HistoryView view_;
    std::array<CRect, 2> panels_;
    std::array<double, 2> low_{0.0, 0.0}, high_{1023.0, 1.0};
    std::array<Point, kHistoryChannelCount> last_{};
    std::int64_t msPerPx_ = 1;
    std::int64_t endCol_ = 0;
    std::uint64_t drawnAppended_ = 0;  // history.appended() when last drawn
    bool whole_ = true;
    int wholeDrawings_ = 0;
    CRect damage_;
    std::vector<TimeLabel> timeLabels_;
    std::vector<LegendEntry> legend_;
};

}  // namespace velk
