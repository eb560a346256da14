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
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

}  // namespace

// Row 0 is full value, so value 1.0 gives y 0 and value 0.0 gives y = chartHeight; for example,
// hue 120.7 and value 0.25 on a chart 200 high give (120, 150).
MarkerPosition ChartMarkerPosition(double hue, double value, int chartHeight)
{
    return {TruncateToInt(hue), TruncateToInt((1.0 - value) * chartHeight)};
}

// Each outline bit is written only where its pixel lies inside the image, so the row and column
// checks clip a box that hangs over an edge.
void DrawChartMarker(Bitmap& image, MarkerPosition at)
{
    // 64 bits: x - 4 and y + 3 must not overflow for positions at the int limits.
    const std::int64_t left = std::int64_t{at.x} - kMarkerSize / 2;
    const std::int64_t top = std::int64_t{at.y} - kMarkerSize / 2;
    const std::int64_t width = image.width;
    const std::int64_t height = image.height;
    // The early exit catches a box wholly outside the picture and keeps Row from being asked of a
    // null image; at.x = -4 gives left -8 and left + 8 <= 0, so nothing is drawn.
    if (image.IsNull() || left >= width || top >= height || left + kMarkerSize <= 0 || top + kMarkerSize <= 0) return;

    for (int row = 0; row < kMarkerSize; ++row) {
        const std::int64_t y = top + row;
        if (y < 0 || y >= height) continue;
        std::uint32_t* line = image.Row(static_cast<int>(y));
        for (int col = 0; col < kMarkerSize; ++col) {
            // Bit 7 of a row byte is column 0, so the mask shifts 0x80 right by the column.
            if (!(kMarkerRows[row] & (0x80u >> col))) continue;
            const std::int64_t x = left + col;
            if (x < 0 || x >= width) continue;
            line[x] = kWhite;
        }
    }
}

void ComposeChart(const Bitmap& picture, double hue, double value, Bitmap& out)
{
    if (picture.IsNull()) {
        out = Bitmap();
        return;
    }
    // When out is the picture itself, its pixels are already there and only the marker is drawn
    // over them.
    if (&picture != &out) {
        out.width = picture.width;
        out.height = picture.height;
        out.pixels.assign(picture.pixels.begin(), picture.pixels.end());  // keeps out's storage when it fits
    }
    // The row uses the picture's height, so value 0 puts the marker at the bottom edge, where only
    // the box's upper half shows.
    DrawChartMarker(out, ChartMarkerPosition(hue, value, picture.height));
}

CRect ChartMarkerBox(MarkerPosition at)
{
    const std::int64_t left = std::int64_t{at.x} - kMarkerSize / 2;
    const std::int64_t top = std::int64_t{at.y} - kMarkerSize / 2;
    constexpr std::int64_t lowest = std::numeric_limits<int>::min();
    constexpr std::int64_t highest = std::int64_t{std::numeric_limits<int>::max()} - kMarkerSize + 1;
    if (left < lowest || top < lowest || left > highest || top > highest) return {};
    const int l = static_cast<int>(left);
    const int t = static_cast<int>(top);
    return {l, t, l + kMarkerSize, t + kMarkerSize};
}

std::vector<CRect> ChartMarkerDamage(MarkerPosition from, MarkerPosition to, int width, int height)
{
    std::vector<CRect> damage;
    // An unchanged marker needs no repaint.
    if (from == to) return damage;
    const CRect chart{0, 0, width, height};
    for (const MarkerPosition at : {from, to}) {
        CRect part;
        // IntersectRect fails for a box wholly off the chart or for the empty box, so only visible
        // parts are pushed.
        if (part.IntersectRect(ChartMarkerBox(at), chart)) damage.push_back(part);
    }
    return damage;
}

void ChartCanvas::Show(std::shared_ptr<const Bitmap> picture, double hue, double value)
{
    static const Bitmap kNone;
    const Bitmap& source = picture ? *picture : kNone;
    const MarkerPosition at = ChartMarkerPosition(hue, value, source.height);
    // The canvas composes whole when there is no picture, nothing composed yet, or a different
    // picture pointer; it compares pointers, not pixels.
    if (source.IsNull() || image_.IsNull() || picture != picture_) {
        ComposeChart(source, hue, value, image_);
        picture_ = std::move(picture);
        marker_ = at;
        return;
    }
    // The image already holds this marker.
    if (at == marker_) return;
    // The old box back from the picture, then the new marker.
    CRect old;
    // Only the part of the old box inside the picture is restored, row by row from the untouched
    // source; image_ has the source's size because it was composed from the same picture.
    if (old.IntersectRect(ChartMarkerBox(marker_), CRect{0, 0, source.width, source.height})) {
        for (int y = old.top; y < old.bottom; ++y)
            std::memcpy(image_.Row(y) + old.left, source.Row(y) + old.left,
                        static_cast<std::size_t>(old.Width()) * sizeof(std::uint32_t));
    }
    // The new marker is drawn after the restore, so where the old and new boxes overlap, the new
    // outline is not erased.
    DrawChartMarker(image_, at);
    marker_ = at;
}

}  // namespace velk
