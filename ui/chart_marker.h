// SPDX-License-Identifier: MIT
#pragma once

// The marker on the hue-value chart, drawn straight into image memory so that
// a paint costs one copy of the picture and twenty pixel writes.

#include <QImage>
#include <QRect>
#include <QRegion>

namespace velk {

struct MarkerPosition {
    int x = 0;  // column: the hue, one column per degree
    int y = 0;  // row: full value at row 0, zero value at row `height`
};

inline bool operator==(MarkerPosition a, MarkerPosition b) { return a.x == b.x && a.y == b.y; }

// x = hue truncated; y = (1.0 - value) * chartHeight truncated. Defined for
// any double (see TruncateToInt).
MarkerPosition ChartMarkerPosition(double hue, double value, int chartHeight);

// A one-pixel white circle outline in the 8 x 8 box of columns x - 4 to x + 3
// and rows y - 4 to y + 3, clipped at the image's edges; any position is safe.
// Writes 32-bit formats directly; other formats go through setPixel.
void DrawChartMarker(QImage& image, MarkerPosition at);

// Copies `picture` into `out` and draws the marker for (hue, value) into the
// copy. `out` keeps its storage when it already has the picture's size and
// format and shares it with no other QImage, so a reused `out` costs no
// allocation. A null picture gives a null `out`.
void ComposeChart(const QImage& picture, double hue, double value, QImage& out);

// The 8 x 8 box that a marker at `at` covers, in image coordinates, not
// clipped. Positions so far out that the box cannot be expressed give an empty
// rectangle (such a marker never shows).
QRect ChartMarkerBox(MarkerPosition at);

// What moving the marker from `from` to `to` changes on a chart of `size`: the
// two boxes, clipped to the chart; empty when the marker stays.
QRegion ChartMarkerDamage(MarkerPosition from, MarkerPosition to, QSize size);

// The chart as last shown: the picture with one marker. Moving the marker
// restores the old box from the picture and draws the new one, so a reading
// costs two boxes of pixels, not a copy of the picture. Another picture (or
// one changed since) is copied whole.
class ChartCanvas {
public:
    void Show(const QImage& picture, double hue, double value);
    const QImage& Image() const { return image_; }
    // Where the marker is drawn; meaningless while the image is null.
    MarkerPosition Marker() const { return marker_; }

private:
    QImage image_;
    qint64 pictureKey_ = 0;
    MarkerPosition marker_;
};

}  // namespace velk
