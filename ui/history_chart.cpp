// SPDX-License-Identifier: MIT
#include "ui/history_chart.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velk {

namespace {

const QColor kBackground(255, 255, 255);
const QColor kGrid(225, 225, 225);
const QColor kFrame(120, 120, 120);

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Grid lines in time: six to a span.
std::int64_t GridMs(std::int64_t spanMs) { return std::max<std::int64_t>(1, spanMs / 6); }

const QColor kText(60, 60, 60);

QFont SmallFont(QFont font)
{
    font.setPixelSize(10);
    return font;
}

// What the legend calls a channel: its label, with the lower panel's units.
QString LegendText(HistoryChannel c)
{
    QString text = QString::fromUtf8(ChannelLabel(c));
    if (c == HistoryChannel::Hue) text += QStringLiteral(" (°)");
    else if (!IsLevel(c)) text += QStringLiteral(" (%)");
    return text;
}

}  // namespace

QColor ChannelColour(HistoryChannel channel)
{
    switch (channel) {
    case HistoryChannel::Red: return {210, 0, 0};
    case HistoryChannel::Green: return {0, 150, 0};
    case HistoryChannel::BlueGained: return {0, 0, 230};
    case HistoryChannel::Clear: return {110, 110, 110};
    case HistoryChannel::Hue: return {230, 130, 0};
    case HistoryChannel::Saturation: return {160, 0, 170};
    case HistoryChannel::Value: return {0, 150, 150};
    }
    return {0, 0, 0};
}

void HistoryChart::Resize(QSize size)
{
    size = size.expandedTo(QSize(kLeftMargin + kRightMargin + 8, kTopMargin + kBottomMargin + kPanelGap + 8));
    if (image_.size() == size) return;
    image_ = QImage(size, QImage::Format_RGB32);
    const int plotHeight = size.height() - kTopMargin - kBottomMargin - kPanelGap;
    const int upper = plotHeight * 3 / 5;
    panels_[0] = QRect(kLeftMargin, kTopMargin, PlotWidth(), upper);
    panels_[1] = QRect(kLeftMargin, kTopMargin + upper + kPanelGap, PlotWidth(), plotHeight - upper);
    whole_ = true;
}

void HistoryChart::SetView(const HistoryView& view)
{
    view_ = view;
    whole_ = true;
}

int HistoryChart::XAt(std::int64_t ms) const
{
    const std::int64_t back = endCol_ - FloorDiv(ms, msPerPx_);
    const std::int64_t x = PlotLeft() + PlotWidth() - 1 - back;
    return static_cast<int>(std::clamp<std::int64_t>(x, -1'000'000, 1'000'000));
}

std::int64_t HistoryChart::TimeAt(int x) const
{
    return (endCol_ - (PlotLeft() + PlotWidth() - 1 - x)) * msPerPx_;
}

double HistoryChart::Plotted(HistoryChannel channel, double value) const
{
    if (view_.Relative()) value = RelativeToReference(value, channel, *view_.reference);
    return IsLevel(channel) ? value : value / ChannelFullScale(channel);
}

int HistoryChart::RowOf(int panel, double plotted) const
{
    const QRect& r = panels_[panel];
    const double span = high_[panel] - low_[panel];
    double f = span > 0.0 ? (plotted - low_[panel]) / span : 0.0;
    if (!std::isfinite(f)) f = 0.0;
    f = std::clamp(f, -1.0, 2.0);  // off the panel: clipped, never overflowing
    return r.top() + static_cast<int>(std::lround((1.0 - f) * (r.height() - 1)));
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
    const std::array<double, 2> minimumSpan{relative ? 2.0 : 8.0, 0.02};
    for (int p = 0; p < 2; ++p) {
        if (!(lo[p] <= hi[p])) continue;  // nothing shown: keep the fixed scale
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
        const QRect& r = panels_[p];
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
            const bool gridRow = (y - r.top()) % std::max(1, (r.height() - 1) / 4) == 0 && y != r.top();
            const QRgb fill = (gridRow ? kGrid : kBackground).rgb();
            for (int x = fromX; x < toX; ++x) row[x] = fill;
        }
        for (int x = fromX; x < toX; ++x) {
            const std::int64_t t = TimeAt(x);
            if (FloorDiv(t, grid) == FloorDiv(t - msPerPx_, grid)) continue;
            for (int y = r.top(); y <= r.bottom(); ++y) reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = kGrid.rgb();
        }
    }
}

void HistoryChart::PaintAxes()
{
    QPainter painter(&image_);
    painter.fillRect(QRect(0, 0, image_.width(), kTopMargin), kBackground);
    painter.fillRect(QRect(0, 0, kLeftMargin, image_.height()), kBackground);
    painter.fillRect(QRect(kLeftMargin + PlotWidth(), 0, kRightMargin, image_.height()), kBackground);
    painter.fillRect(QRect(0, panels_[0].bottom() + 1, image_.width(), kPanelGap), kBackground);
    painter.fillRect(QRect(0, panels_[1].bottom() + 1, image_.width(), kBottomMargin), kBackground);
    painter.setPen(kFrame);
    for (const QRect& r : panels_) painter.drawRect(r.adjusted(-1, -1, 0, 0));
    painter.setFont(SmallFont(painter.font()));
    const bool relative = view_.Relative();
    auto label = [&](const QRect& r, bool top, bool left, const QString& text) {
        const int y = top ? r.top() : r.bottom() - 11;
        const QRect box = left ? QRect(0, y, kLeftMargin - 3, 12) : QRect(r.right() + 3, y, kRightMargin - 3, 12);
        painter.drawText(box, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
    };
    const QString levelUnit = relative ? QStringLiteral("%") : QString();
    label(panels_[0], true, true, QString::number(high_[0], 'f', 0) + levelUnit);
    label(panels_[0], false, true, QString::number(low_[0], 'f', 0) + levelUnit);
    // The lower panel: hue in degrees on the left, S and V in percent on the right.
    label(panels_[1], true, true, QString::number(high_[1] * 360.0, 'f', 0) + QStringLiteral("°"));
    label(panels_[1], false, true, QString::number(low_[1] * 360.0, 'f', 0) + QStringLiteral("°"));
    label(panels_[1], true, false, QString::number(high_[1] * 100.0, 'f', 0) + QStringLiteral("%"));
    label(panels_[1], false, false, QString::number(low_[1] * 100.0, 'f', 0) + QStringLiteral("%"));
    PaintLegend(painter);
    painter.end();
    PaintTimeAxis();
}

void HistoryChart::PaintLegend(QPainter& painter)
{
    legend_.clear();
    const QFontMetrics metrics(painter.font());
    const int middle = kTopMargin / 2 - 1;
    int x = kLeftMargin;
    for (HistoryChannel c : kHistoryChannels) {
        if (!view_.shown[Index(c)]) continue;
        LegendEntry entry{c, QRect(x, middle - 1, 14, 3), LegendText(c), QRect()};
        entry.box = QRect(entry.swatch.right() + 4, middle - metrics.height() / 2, metrics.horizontalAdvance(entry.text) + 1,
                          metrics.height());
        if (entry.box.right() >= image_.width()) break;
        painter.fillRect(entry.swatch, ChannelColour(c));
        painter.setPen(kText);
        painter.drawText(entry.box, Qt::AlignLeft | Qt::AlignVCenter, entry.text);
        x = entry.box.right() + 12;
        legend_.push_back(entry);
    }
}

QRect HistoryChart::TimeAxis() const
{
    return QRect(0, panels_[1].bottom() + 1, image_.width(), image_.height() - panels_[1].bottom() - 1);
}

void HistoryChart::PaintTimeAxis()
{
    const QRect strip = TimeAxis();
    QPainter painter(&image_);
    painter.fillRect(strip, kBackground);
    painter.setFont(SmallFont(painter.font()));
    painter.setPen(kText);
    const QFontMetrics metrics(painter.font());
    const int top = strip.top() + 3;
    painter.drawText(QRect(0, top, kLeftMargin - 3, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("時刻"));
    const std::int64_t grid = GridMs(view_.spanMs);
    const QString format = grid >= 60'000 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss");
    timeLabels_.clear();
    int free = kLeftMargin;  // labels keep clear of the caption and of each other
    for (int x = PlotLeft(); x < PlotLeft() + PlotWidth(); ++x) {
        const std::int64_t t = TimeAt(x);
        if (FloorDiv(t, grid) == FloorDiv(t - msPerPx_, grid)) continue;
        TimeLabel label{x, FloorDiv(t, grid) * grid, QString(), QRect()};
        label.text = QDateTime::fromMSecsSinceEpoch(label.ms).toString(format);
        const int width = metrics.horizontalAdvance(label.text) + 2;
        label.box = QRect(x - width / 2, top, width, metrics.height());
        painter.drawLine(x, strip.top(), x, strip.top() + 2);  // the tick
        if (label.box.left() < free || label.box.right() >= image_.width()) continue;
        painter.drawText(label.box, Qt::AlignCenter, label.text);
        free = label.box.right() + 6;
        timeLabels_.push_back(label);
    }
    damage_ |= strip;
}

void HistoryChart::DrawWhole(const ReadingHistory& history, std::int64_t endMs)
{
    ++wholeDrawings_;
    whole_ = false;
    damage_ = image_.rect();
    msPerPx_ = std::max<std::int64_t>(1, (view_.spanMs + PlotWidth() - 1) / PlotWidth());
    endCol_ = FloorDiv(endMs, msPerPx_);
    const std::int64_t fromMs = TimeAt(PlotLeft());
    auto [first, last] = history.Between(fromMs, EndMs());
    FitScale(history, first, last);
    PaintBackground(PlotLeft(), PlotLeft() + PlotWidth());
    PaintAxes();
    last_.fill(Point{});
    QPainter painter(&image_);
    // The reading just before the span, so that a line enters from the left.
    for (std::size_t i = first > 0 ? first - 1 : first; i < last; ++i) DrawEntry(painter, history[i]);
    drawnAppended_ = history.appended() - (history.size() - last);
}

void HistoryChart::Scroll(std::int64_t columns)
{
    const int left = PlotLeft();
    const int width = PlotWidth();
    const int n = static_cast<int>(columns);
    for (const QRect& r : panels_) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y)) + left;
            std::memmove(row, row + n, sizeof(QRgb) * static_cast<std::size_t>(width - n));
        }
    }
    endCol_ += columns;
    PaintBackground(left + width - n, left + width);
    PaintTimeAxis();
    damage_ |= panels_[0].united(panels_[1]);
}

void HistoryChart::DrawEntry(QPainter& painter, const HistoryEntry& entry)
{
    const std::int64_t col = FloorDiv(entry.atMs, msPerPx_);
    for (HistoryChannel c : kHistoryChannels) {
        Point& last = last_[Index(c)];
        const double plotted = Plotted(c, ChannelValue(entry.record, c));
        if (!view_.shown[Index(c)] || !std::isfinite(plotted)) {
            last.valid = false;
            continue;
        }
        const int panel = IsLevel(c) ? 0 : 1;
        const Point now{col, RowOf(panel, plotted), true};
        painter.setClipRect(panels_[panel]);
        painter.setPen(ChannelColour(c));
        const int x = static_cast<int>(PlotLeft() + PlotWidth() - 1 - (endCol_ - now.col));
        if (last.valid && !entry.gapBefore) {
            const int lastX = static_cast<int>(PlotLeft() + PlotWidth() - 1 - (endCol_ - last.col));
            painter.drawLine(lastX, last.y, x, now.y);
            damage_ |= QRect(QPoint(std::min(lastX, x), panels_[panel].top()),
                             QPoint(std::max(lastX, x), panels_[panel].bottom()));
        } else {
            painter.drawPoint(x, now.y);
            damage_ |= QRect(x, panels_[panel].top(), 1, panels_[panel].height());
        }
        last = now;
    }
}

void HistoryChart::Update(const ReadingHistory& history, std::int64_t endMs)
{
    if (image_.isNull()) return;
    const std::int64_t newEnd = FloorDiv(endMs, msPerPx_);
    const std::uint64_t pending = history.appended() - drawnAppended_;
    if (whole_ || newEnd < endCol_ || newEnd - endCol_ >= PlotWidth() || pending > history.size()) {
        DrawWhole(history, endMs);
        return;
    }
    std::size_t i = history.size() - static_cast<std::size_t>(pending);
    std::size_t end = i;
    const std::int64_t endAt = newEnd * msPerPx_ + msPerPx_ - 1;
    while (end < history.size() && history[end].atMs <= endAt) ++end;
    if (view_.autoScale)
        for (std::size_t k = i; k < end; ++k)
            if (!FitsScale(history[k])) {
                DrawWhole(history, endMs);
                return;
            }
    if (newEnd > endCol_) Scroll(newEnd - endCol_);
    if (i < end) {
        QPainter painter(&image_);
        for (; i < end; ++i) DrawEntry(painter, history[i]);
    }
    drawnAppended_ += end - (history.size() - static_cast<std::size_t>(pending));
}

}  // namespace velk
