// SPDX-License-Identifier: MIT
#pragma once

// The marker on the hue-value chart, drawn straight into the picture's pixels
// so that a paint costs one copy of the picture and twenty pixel writes.

#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/rect.h"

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
// and rows y - 4 to y + 3, clipped at the picture's edges; any position is safe.
void DrawChartMarker(Bitmap& image, MarkerPosition at);

// Copies `picture` into `out` and draws the marker for (hue, value) into the
// copy. `out` keeps its storage when it already has the picture's size, so a
// reused `out` costs no allocation. A null picture gives a null `out`.
void ComposeChart(const Bitmap& picture, double hue, double value, Bitmap& out);

// The 8 x 8 box that a marker at `at` covers, in picture coordinates, not
// clipped. Positions so far out that the box cannot be expressed give an empty
// rectangle (such a marker never shows).
CRect ChartMarkerBox(MarkerPosition at);

// What moving the marker from `from` to `to` changes on a chart of width x
// height: the two boxes, clipped to the chart, those that show; none when the
// marker stays.
std::vector<CRect> ChartMarkerDamage(MarkerPosition from, MarkerPosition to, int width, int height);

// The chart as last shown: the picture with one marker. Moving the marker
// restores the old box from the picture and draws the new one, so a reading
// costs two boxes of pixels, not a copy of the picture. Another picture is
// copied whole.
class ChartCanvas {
public:
    void Show(std::shared_ptr<const Bitmap> picture, double hue, double value);
    const Bitmap& Image() const { return image_; }
    // Where the marker is drawn; meaningless while the image is null.
    MarkerPosition Marker() const { return marker_; }

private:
    Bitmap image_;
    std::shared_ptr<const Bitmap> picture_;  // what image_ was composed from
    MarkerPosition marker_;
};

}  // namespace velk
