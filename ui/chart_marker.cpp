// SPDX-License-Identifier: MIT
#include "ui/chart_marker.h"

#include "colour/hsv.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace velk {
namespace {

// The outline of a circle inscribed in an 8 x 8 box with a one-pixel pen:
// every pixel whose centre lies within half a pixel of the circle of radius
// 3.5 around the box's centre. Bit 7 is the box's left column.
constexpr int kMarkerSize = 8;
constexpr std::uint8_t kMarkerRows[kMarkerSize] = {
    0b00111100,  // ..####..
    0b01000010,  // .#....#.
    0b10000001,  // #......#
    0b10000001,  // #......#
    0b10000001,  // #......#
    0b10000001,  // #......#
    0b01000010,  // .#....#.
    0b00111100,  // ..####..
};
constexpr QRgb kWhite = 0xFFFFFFFFu;

}  // namespace

MarkerPosition ChartMarkerPosition(double hue, double value, int chartHeight)
{
    return {TruncateToInt(hue), TruncateToInt((1.0 - value) * chartHeight)};
}

void DrawChartMarker(QImage& image, MarkerPosition at)
{
    // 64 bits: x - 4 and y + 3 must not overflow for positions at the int limits.
    const std::int64_t left = std::int64_t{at.x} - kMarkerSize / 2;
    const std::int64_t top = std::int64_t{at.y} - kMarkerSize / 2;
    const std::int64_t width = image.width();
    const std::int64_t height = image.height();
    if (left >= width || top >= height || left + kMarkerSize <= 0 || top + kMarkerSize <= 0) return;

    const bool direct = image.depth() == 32;
    for (int row = 0; row < kMarkerSize; ++row) {
        const std::int64_t y = top + row;
        if (y < 0 || y >= height) continue;
        QRgb* line = direct ? reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y))) : nullptr;
        for (int col = 0; col < kMarkerSize; ++col) {
            if (!(kMarkerRows[row] & (0x80u >> col))) continue;
            const std::int64_t x = left + col;
            if (x < 0 || x >= width) continue;
            if (direct) {
                line[x] = kWhite;
            } else {
                image.setPixel(static_cast<int>(x), static_cast<int>(y), kWhite);
            }
        }
    }
}

void ComposeChart(const QImage& picture, double hue, double value, QImage& out)
{
    if (picture.isNull()) {
        out = QImage();
        return;
    }
    if (&picture == &out) {  // nothing to copy; also keeps memcpy off overlapping memory
        DrawChartMarker(out, ChartMarkerPosition(hue, value, out.height()));
        return;
    }
    if (out.size() != picture.size() || out.format() != picture.format()) {
        out = QImage(picture.size(), picture.format());
        out.setColorTable(picture.colorTable());
    }
    const auto* from = picture.constBits();
    auto* to = out.bits();  // detaches only if someone else shares `out`
    if (out.bytesPerLine() == picture.bytesPerLine()) {
        std::memcpy(to, from, static_cast<std::size_t>(picture.sizeInBytes()));
    } else {
        const auto rowBytes = static_cast<std::size_t>(std::min(out.bytesPerLine(), picture.bytesPerLine()));
        for (int y = 0; y < picture.height(); ++y) std::memcpy(out.scanLine(y), picture.constScanLine(y), rowBytes);
    }
    DrawChartMarker(out, ChartMarkerPosition(hue, value, picture.height()));
}

QRect ChartMarkerBox(MarkerPosition at)
{
    const std::int64_t left = std::int64_t{at.x} - kMarkerSize / 2;
    const std::int64_t top = std::int64_t{at.y} - kMarkerSize / 2;
    constexpr std::int64_t lowest = std::numeric_limits<int>::min();
    constexpr std::int64_t highest = std::int64_t{std::numeric_limits<int>::max()} - kMarkerSize + 1;
    if (left < lowest || top < lowest || left > highest || top > highest) return {};
    return {static_cast<int>(left), static_cast<int>(top), kMarkerSize, kMarkerSize};
}

QRegion ChartMarkerDamage(MarkerPosition from, MarkerPosition to, QSize size)
{
    if (from == to) return {};
    const QRect chart(QPoint(0, 0), size);
    QRegion damage(ChartMarkerBox(from) & chart);
    damage += ChartMarkerBox(to) & chart;
    return damage;
}

void ChartCanvas::Show(const QImage& picture, double hue, double value)
{
    const MarkerPosition at = ChartMarkerPosition(hue, value, picture.height());
    if (picture.isNull() || image_.isNull() || picture.cacheKey() != pictureKey_ || image_.size() != picture.size() ||
        image_.format() != picture.format() || picture.depth() % 8 != 0) {
        ComposeChart(picture, hue, value, image_);
        pictureKey_ = picture.cacheKey();
        marker_ = at;
        return;
    }
    if (at == marker_) return;
    // The old box back from the picture, then the new marker.
    const QRect old = ChartMarkerBox(marker_) & picture.rect();
    const int bytesPerPixel = picture.depth() / 8;
    for (int y = old.top(); y <= old.bottom(); ++y)
        std::memcpy(image_.scanLine(y) + old.left() * bytesPerPixel, picture.constScanLine(y) + old.left() * bytesPerPixel,
                    static_cast<std::size_t>(old.width() * bytesPerPixel));
    DrawChartMarker(image_, at);
    marker_ = at;
}

}  // namespace velk
