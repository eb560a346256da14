// SPDX-License-Identifier: MIT
#include "ui/history_chart.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "sensor/reading_record.h"

namespace velk {

namespace {

constexpr std::uint32_t kBackground = RgbPixel(255, 255, 255);
constexpr std::uint32_t kGrid = RgbPixel(225, 225, 225);
constexpr std::uint32_t kFrame = RgbPixel(120, 120, 120);
constexpr std::uint32_t kText = RgbPixel(60, 60, 60);
constexpr int kFontPixels = 10;

// Division rounding toward negative infinity, where C++ truncates: FloorDiv(-7, 2) is -4 while -7
// / 2 is -3 (remainder -1, signs differ, so one is taken off). Columns and grid cells of negative
// times then line up with those of positive ones.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Grid lines in time: six to a span.
std::int64_t GridMs(std::int64_t spanMs) { return std::max<std::int64_t>(1, spanMs / 6); }

// What the legend calls a channel: its label, with the lower panel's units.
std::string LegendText(HistoryChannel c)
{
    // Hue is labelled in degrees and the other non-level channels in percent; level channels get
    // no unit.
    std::string text = ChannelLabel(c);
    if (c == HistoryChannel::Hue) text += " (°)";
    else if (!IsLevel(c)) text += " (%)";
    return text;
}

// A scale's bound in whole units: halves away from zero, and a minus sign for
// whatever lies below zero ("-0" for -0.3), as the labels have always read.
std::string Whole(double v)
{
    char text[48];
    // The sign is printed apart from the rounded magnitude, so that -0.3 rounds to zero and still
    // shows its minus; std::round takes -2.5 to "-3".
    std::snprintf(text, sizeof text, "%s%.0f", v < 0.0 ? "-" : "", std::fabs(std::round(v)));
    return text;
}

// "hh:mm:ss" or "hh:mm" of a time in local time.
std::string TimeOfDay(std::int64_t ms, bool seconds)
{
    const std::string iso =
        FormatLocalTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));  // ...THH:MM:SS.mmm
    // FormatLocalTime's text has hh:mm:ss at offsets 11 to 18, after the date and 'T'; a text
    // shorter than 19 characters gives an empty label.
    return iso.size() >= 19 ? iso.substr(11, seconds ? 8 : 5) : std::string();
}

}  // namespace

std::uint32_t ChannelColour(HistoryChannel channel)
{
    switch (channel) {
    case HistoryChannel::Red: return RgbPixel(210, 0, 0);
    case HistoryChannel::Green: return RgbPixel(0, 150, 0);
    case HistoryChannel::BlueGained: return RgbPixel(0, 0, 230);
    case HistoryChannel::Clear: return RgbPixel(110, 110, 110);
    case HistoryChannel::Hue: return RgbPixel(230, 130, 0);
    case HistoryChannel::Saturation: return RgbPixel(160, 0, 170);
    case HistoryChannel::Value: return RgbPixel(0, 150, 150);
    }
    // A value outside the enum is drawn in black.
    return RgbPixel(0, 0, 0);
}

void HistoryChart::Resize(int width, int height)
{
    // The size is raised so that the plot is at least 8 pixels wide and tall, which keeps both
    // panels from becoming empty or inverted.
    width = std::max(width, kLeftMargin + kRightMargin + 8);
    height = std::max(height, kTopMargin + kBottomMargin + kPanelGap + 8);
    // An unchanged size keeps the picture and does not force a whole drawing.
    if (image_.Width() == width && image_.Height() == height) return;
    image_.Resize(width, height);
    const int plotHeight = height - kTopMargin - kBottomMargin - kPanelGap;
    // The upper panel takes three fifths of the plot height: 500 rows give 300 above and 200
    // below, with the gap between.
    const int upper = plotHeight * 3 / 5;
    const int right = kLeftMargin + PlotWidth();
    panels_[0] = CRect{kLeftMargin, kTopMargin, right, kTopMargin + upper};
    panels_[1] = CRect{kLeftMargin, panels_[0].bottom + kPanelGap, right, kTopMargin + plotHeight + kPanelGap};
    // The panels moved, so nothing drawn can be scrolled; the next Update draws everything.
    whole_ = true;
}

void HistoryChart::SetView(const HistoryView& view)
{
    view_ = view;
    whole_ = true;
}

int HistoryChart::XAt(std::int64_t ms) const
{
    // Column endCol_ is the rightmost plot pixel and back counts columns behind it: with msPerPx_
    // 100, endCol_ 1000 and ms 99,950, the column is 999, back is 1 and x is one left of the
    // rightmost pixel.
    const std::int64_t back = endCol_ - FloorDiv(ms, msPerPx_);
    const std::int64_t x = PlotLeft() + PlotWidth() - 1 - back;
    // Times far outside the span are clamped so that the column always fits an int.
    return static_cast<int>(std::clamp<std::int64_t>(x, -1'000'000, 1'000'000));
}

std::int64_t HistoryChart::TimeAt(int x) const
{
    // The inverse of XAt: the first millisecond of column x.
    return (endCol_ - (PlotLeft() + PlotWidth() - 1 - x)) * msPerPx_;
}

double HistoryChart::Plotted(HistoryChannel channel, double value) const
{
    // In a relative view the value is first taken against the reference; then levels stay in their
    // units while hue, saturation and value become a fraction of their full scale.
    if (view_.Relative()) value = RelativeToReference(value, channel, *view_.reference);
    return IsLevel(channel) ? value : value / ChannelFullScale(channel);
}

int HistoryChart::RowOf(int panel, double plotted) const
{
    const CRect& r = panels_[panel];
    const double span = high_[panel] - low_[panel];
    // A zero or negative span, or a non-finite fraction, puts the value on the bottom row.
    double f = span > 0.0 ? (plotted - low_[panel]) / span : 0.0;
    if (!std::isfinite(f)) f = 0.0;
    f = std::clamp(f, -1.0, 2.0);  // off the panel: clipped, never overflowing
    // A fraction of 1 is the top row and 0 the bottom; the clamp keeps off-scale rows within one
    // panel height above or below, which the panel clip then hides.
    return r.top + static_cast<int>(std::lround((1.0 - f) * (r.Height() - 1)));
}

int HistoryChart::YAt(HistoryChannel channel, double value) const
{
    return RowOf(IsLevel(channel) ? 0 : 1, Plotted(channel, value));
}

bool HistoryChart::FitsScale(const HistoryEntry& entry) const
{
    for (HistoryChannel c : kHistoryChannels) {
        if (!view_.shown[Index(c)]) continue;
        const int panel = IsLevel(c) ? 0 : 1;
        const double v = Plotted(c, ChannelValue(entry.record, c));
        // Non-finite values are ignored; any finite shown value outside the bounds means the
        // picture must be refitted.
        if (std::isfinite(v) && (v < low_[panel] || v > high_[panel])) return false;
    }
    return true;
}

void HistoryChart::FitScale(const ReadingHistory& history, std::size_t first, std::size_t last)
{
    const bool relative = view_.Relative();
    // Fixed: the channels' own ranges, or around the reference.
    low_ = relative ? std::array<double, 2>{0.0, -0.5} : std::array<double, 2>{0.0, 0.0};
    high_ = relative ? std::array<double, 2>{200.0, 0.5} : std::array<double, 2>{1023.0, 1.0};
    // With a fixed scale the bounds just set are final.
    if (!view_.autoScale) return;
    std::array<double, 2> lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    std::array<double, 2> hi{-lo[0], -lo[1]};
    for (std::size_t i = first; i < last; ++i) {
        for (HistoryChannel c : kHistoryChannels) {
            if (!view_.shown[Index(c)]) continue;
            const int panel = IsLevel(c) ? 0 : 1;
            const double v = Plotted(c, ChannelValue(history[i].record, c));
            if (!std::isfinite(v)) continue;
            lo[panel] = std::min(lo[panel], v);
            hi[panel] = std::max(hi[panel], v);
        }
    }
    // A minimum span keeps a flat series from a zero span: 8 levels, 2 percent, or 0.02 of full
    // scale.
    const std::array<double, 2> minimumSpan{relative ? 2.0 : 8.0, 0.02};
    for (int p = 0; p < 2; ++p) {
        // Bounds still at their infinite start values fail this test.
        if (!(lo[p] <= hi[p])) continue;  // nothing shown: keep the fixed scale
        // Levels from 500 to 502 take the minimum span 8, widened to 8.8 around 501: the scale
        // runs from 496.6 to 505.4.
        double span = std::max(hi[p] - lo[p], minimumSpan[p]);
        const double mid = (hi[p] + lo[p]) / 2.0;
        span *= 1.1;  // a margin, so that the next readings rarely leave it
        low_[p] = mid - span / 2.0;
        high_[p] = mid + span / 2.0;
    }
}

void HistoryChart::PaintBackground(int fromX, int toX)
{
    if (fromX >= toX) return;
    const std::int64_t grid = GridMs(view_.spanMs);
    for (int p = 0; p < 2; ++p) {
        const CRect& r = panels_[p];
        for (int y = r.top; y < r.bottom; ++y) {
            std::uint32_t* row = image_.Row(y);
            // A horizontal grid row every quarter of the panel, not on its top row: a 101-row
            // panel has them 25, 50, 75 and 100 rows down.
            const bool gridRow = (y - r.top) % std::max(1, (r.Height() - 1) / 4) == 0 && y != r.top;
            const std::uint32_t fill = gridRow ? kGrid : kBackground;
            for (int x = fromX; x < toX; ++x) row[x] = fill;
        }
        for (int x = fromX; x < toX; ++x) {
            const std::int64_t t = TimeAt(x);
            // A column gets a vertical grid line when a multiple of the grid interval lies in (t -
            // msPerPx_, t], which gives about six lines per span.
            if (FloorDiv(t, grid) == FloorDiv(t - msPerPx_, grid)) continue;
            for (int y = r.top; y < r.bottom; ++y) image_.Row(y)[x] = kGrid;
        }
    }
}

void HistoryChart::PaintAxes()
{
    const int width = image_.Width();
    const int height = image_.Height();
    {
        // The canvas lives only in this block, so it is gone before PaintTimeAxis makes its own on
        // the same image.
        Canvas canvas(image_);
        // Only the margins, the gap and the bottom strip are cleared, so old labels vanish while
        // the plotted traces inside the panels stay.
        canvas.FillRect(CRect{0, 0, width, kTopMargin}, kBackground);
        canvas.FillRect(CRect{0, 0, kLeftMargin, height}, kBackground);
        const int plotRight = kLeftMargin + PlotWidth();
        canvas.FillRect(CRect{plotRight, 0, plotRight + kRightMargin, height}, kBackground);
        canvas.FillRect(CRect{0, panels_[0].bottom, width, panels_[0].bottom + kPanelGap}, kBackground);
        canvas.FillRect(CRect{0, panels_[1].bottom, width, panels_[1].bottom + kBottomMargin}, kBackground);
        canvas.SetPen(kFrame);
        // The frame lies one pixel outside each panel, so traces clipped to a panel never draw
        // over it.
        for (const CRect& r : panels_) canvas.DrawRect(CRect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
        canvas.SetFont(kFontPixels);
        canvas.SetTextColour(kFrame);
        const bool relative = view_.Relative();
        auto label = [&](const CRect& r, bool top, bool left, const std::string& text) {
            // A 12-pixel box: at the panel's top for the upper bound, ending at its bottom for the
            // lower one.
            const int y = top ? r.top : r.bottom - 12;
            const CRect box =
                left ? CRect{0, y, kLeftMargin - 3, y + 12} : CRect{r.right + 2, y, r.right - 1 + kRightMargin, y + 12};
            canvas.DrawText(text, box, (left ? DT_RIGHT : DT_LEFT) | DT_VCENTER | DT_SINGLELINE);
        };
        // Level bounds carry a percent sign only in a relative view.
        const std::string levelUnit = relative ? "%" : "";
        label(panels_[0], true, true, Whole(high_[0]) + levelUnit);
        label(panels_[0], false, true, Whole(low_[0]) + levelUnit);
        // The lower panel: hue in degrees on the left, S and V in percent on the right.
        label(panels_[1], true, true, Whole(high_[1] * 360.0) + "°");
        label(panels_[1], false, true, Whole(low_[1] * 360.0) + "°");
        label(panels_[1], true, false, Whole(high_[1] * 100.0) + "%");
        label(panels_[1], false, false, Whole(low_[1] * 100.0) + "%");
        PaintLegend(canvas);
    }
    PaintTimeAxis();
}

void HistoryChart::PaintLegend(Canvas& canvas)
{
    // The legend is rebuilt at each painting so that its geometry matches the picture as drawn.
    legend_.clear();
    const int textHeight = canvas.TextHeight();
    const int middle = kTopMargin / 2 - 1;
    int x = kLeftMargin;
    for (HistoryChannel c : kHistoryChannels) {
        if (!view_.shown[Index(c)]) continue;
        // The swatch is 14 by 3 pixels, centred on the legend's middle row.
        LegendEntry entry{c, CRect{x, middle - 1, x + 14, middle + 2}, LegendText(c), CRect()};
        const int left = entry.swatch.right + 3;
        const int top = middle - textHeight / 2;
        entry.box = CRect{left, top, left + canvas.TextWidth(entry.text) + 1, top + textHeight};
        // The first entry that would run past the right edge ends the legend; it and the channels
        // after it get no entry.
        if (entry.box.right > image_.Width()) break;
        canvas.FillRect(entry.swatch, ChannelColour(c));
        canvas.SetTextColour(kText);
        canvas.DrawText(entry.text, entry.box, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        x = entry.box.right + 11;
        legend_.push_back(entry);
    }
}

CRect HistoryChart::TimeAxis() const { return CRect{0, panels_[1].bottom, image_.Width(), image_.Height()}; }

void HistoryChart::PaintTimeAxis()
{
    const CRect strip = TimeAxis();
    {
        Canvas canvas(image_);
        canvas.FillRect(strip, kBackground);
        canvas.SetFont(kFontPixels);
        canvas.SetPen(kText);
        canvas.SetTextColour(kText);
        const int textHeight = canvas.TextHeight();
        const int top = strip.top + 3;
        canvas.DrawText("時刻", CRect{0, top, kLeftMargin - 3, top + textHeight}, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        const std::int64_t grid = GridMs(view_.spanMs);
        // The labels show seconds while grid lines are under a minute apart: a 120,000 ms span
        // gives a 20,000 ms grid and hh:mm:ss, an hour gives 600,000 and hh:mm.
        const bool seconds = grid < 60'000;
        timeLabels_.clear();
        int free = kLeftMargin;  // labels keep clear of the caption and of each other
        for (int x = PlotLeft(); x < PlotLeft() + PlotWidth(); ++x) {
            const std::int64_t t = TimeAt(x);
            if (FloorDiv(t, grid) == FloorDiv(t - msPerPx_, grid)) continue;
            // The label's time is the grid multiple itself, not the start of its column.
            TimeLabel label{x, FloorDiv(t, grid) * grid, std::string(), CRect()};
            label.text = TimeOfDay(label.ms, seconds);
            const int width = canvas.TextWidth(label.text) + 2;
            label.box = CRect{x - width / 2, top, x - width / 2 + width, top + textHeight};
            // The tick is drawn even when its label is then skipped.
            canvas.DrawLine(x, strip.top, x, strip.top + 2);  // the tick
            // A label overlapping the caption or the previous label (with 5 pixels between) or the
            // right edge is skipped and left out of timeLabels_.
            if (label.box.left < free || label.box.right > image_.Width()) continue;
            canvas.DrawText(label.text, label.box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            free = label.box.right + 5;
            timeLabels_.push_back(label);
        }
    }
    damage_.UnionRect(damage_, strip);
}

void HistoryChart::DrawWhole(const ReadingHistory& history, std::int64_t endMs)
{
    // Counts whole drawings, which WholeDrawings reports.
    ++wholeDrawings_;
    whole_ = false;
    damage_ = CRect{0, 0, image_.Width(), image_.Height()};
    // The span rounded up to whole milliseconds per pixel: 120,000 ms on 700 columns gives 172,
    // and 700 columns then cover 120,400 ms.
    msPerPx_ = std::max<std::int64_t>(1, (view_.spanMs + PlotWidth() - 1) / PlotWidth());
    // endCol_ is the column holding endMs; EndMs then returns the last millisecond of that column.
    endCol_ = FloorDiv(endMs, msPerPx_);
    const std::int64_t fromMs = TimeAt(PlotLeft());
    // The half-open index range of readings within the span, used for both the scale and the
    // drawing.
    auto [first, last] = history.Between(fromMs, EndMs());
    // The scale is fitted before anything is painted, so the axis labels and the rows agree.
    FitScale(history, first, last);
    PaintBackground(PlotLeft(), PlotLeft() + PlotWidth());
    PaintAxes();
    // Every channel starts with no previous point, so its first reading is drawn as a point.
    last_.fill(Point{});
    Canvas canvas(image_);
    // The reading just before the span, so that a line enters from the left.
    for (std::size_t i = first > 0 ? first - 1 : first; i < last; ++i) DrawEntry(canvas, history[i]);
    // Readings after the span are not drawn and stay pending: with 5000 appended, 1000 kept and
    // last at 998, 4998 count as drawn.
    drawnAppended_ = history.appended() - (history.size() - last);
}

void HistoryChart::Scroll(std::int64_t columns)
{
    const int left = PlotLeft();
    const int width = PlotWidth();
    // Update calls this only for fewer columns than the plot width, so width - n stays positive.
    const int n = static_cast<int>(columns);
    for (const CRect& r : panels_) {
        for (int y = r.top; y < r.bottom; ++y) {
            std::uint32_t* row = image_.Row(y) + left;
            // The rows are shifted left by n pixels with memmove, as source and destination
            // overlap; the n columns freed on the right are repainted next.
            std::memmove(row, row + n, sizeof(std::uint32_t) * static_cast<std::size_t>(width - n));
        }
    }
    endCol_ += columns;
    PaintBackground(left + width - n, left + width);
    PaintTimeAxis();
    // The whole plot moved, so both panels are damaged.
    damage_.UnionRect(damage_, CRect{panels_[0].left, panels_[0].top, panels_[1].right, panels_[1].bottom});
}

void HistoryChart::DrawEntry(Canvas& canvas, const HistoryEntry& entry)
{
    // Readings are placed by column, so readings within one column share an x.
    const std::int64_t col = FloorDiv(entry.atMs, msPerPx_);
    for (HistoryChannel c : kHistoryChannels) {
        Point& last = last_[Index(c)];
        const double plotted = Plotted(c, ChannelValue(entry.record, c));
        // A hidden or non-finite channel breaks its line: its next drawable reading starts again
        // with a point.
        if (!view_.shown[Index(c)] || !std::isfinite(plotted)) {
            last.valid = false;
            continue;
        }
        const int panel = IsLevel(c) ? 0 : 1;
        const Point now{col, RowOf(panel, plotted), true};
        const CRect& r = panels_[panel];
        // Clipping to the channel's panel keeps a line to an off-scale row within it.
        canvas.SetClip(r);
        canvas.SetPen(ChannelColour(c));
        const int x = static_cast<int>(PlotLeft() + PlotWidth() - 1 - (endCol_ - now.col));
        // A gap before the reading also breaks the line.
        if (last.valid && !entry.gapBefore) {
            const int lastX = static_cast<int>(PlotLeft() + PlotWidth() - 1 - (endCol_ - last.col));
            canvas.DrawLine(lastX, last.y, x, now.y);
            // The damage covers the panel's full height across the columns the line spans.
            damage_.UnionRect(damage_, CRect{std::min(lastX, x), r.top, std::max(lastX, x) + 1, r.bottom});
        } else {
            canvas.DrawPoint(x, now.y);
            damage_.UnionRect(damage_, CRect{x, r.top, x + 1, r.bottom});
        }
        last = now;
    }
}

void HistoryChart::Update(const ReadingHistory& history, std::int64_t endMs)
{
    // A chart never resized has no picture to draw on.
    if (image_.IsNull()) return;
    const std::int64_t newEnd = FloorDiv(endMs, msPerPx_);
    // pending counts readings appended since the last drawing; more than the history holds means
    // some were dropped unseen, which the next test turns into a whole drawing.
    const std::uint64_t pending = history.appended() - drawnAppended_;
    // A whole drawing is also due when time went back or moved a plot width or more, as nothing
    // drawn would survive a scroll.
    if (whole_ || newEnd < endCol_ || newEnd - endCol_ >= PlotWidth() || pending > history.size()) {
        DrawWhole(history, endMs);
        return;
    }
    // The pending readings are the last pending entries of the history.
    std::size_t i = history.size() - static_cast<std::size_t>(pending);
    std::size_t end = i;
    const std::int64_t endAt = newEnd * msPerPx_ + msPerPx_ - 1;
    while (end < history.size() && history[end].atMs <= endAt) ++end;
    // With an automatic scale, a new reading that leaves the scale makes the picture be drawn
    // whole with a refitted one.
    if (view_.autoScale)
        for (std::size_t k = i; k < end; ++k)
            if (!FitsScale(history[k])) {
                DrawWhole(history, endMs);
                return;
            }
    // Scrolling comes first, so that DrawEntry places the new readings against the new endCol_.
    if (newEnd > endCol_) Scroll(newEnd - endCol_);
    if (i < end) {
        Canvas canvas(image_);
        for (; i < end; ++i) DrawEntry(canvas, history[i]);
    }
    // Advances by the readings drawn, end minus the first pending index.
    drawnAppended_ += end - (history.size() - static_cast<std::size_t>(pending));
}

}  // namespace velk
