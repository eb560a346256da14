// SPDX-License-Identifier: MIT
// The pictures the program draws by code, as plain pixels: what the window
// layer is handed on every system (res/pictures.h makes images of them for
// the Linux side's own uses).
#pragma once

#include "platform/bitmap.h"

namespace velk {

inline constexpr int kChartPictureWidth = 360;
inline constexpr int kChartPictureHeight = 328;

// Bitmap 129, the hue-value chart: a hue sweep along the top fading to black
// at the bottom, each pixel the channel-wise minimum of its column's top
// colour and its row's level. Opaque.
Bitmap MakeChartPixels();

// Icon 128: 16 x 16, vertical stripes red, yellow, green, cyan, blue,
// magenta, red (1, 3, 3, 2, 3, 3, 1 columns); opaque.
Bitmap MakeIconPixels();

}  // namespace velk
