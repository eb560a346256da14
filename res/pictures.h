// SPDX-License-Identifier: MIT
#pragma once

// Pictures the program draws by code instead of loading from files.

#include <QImage>

#include "res/picture_pixels.h"

namespace velk {

// Bitmap 129 and icon 128 (res/picture_pixels.h) as Format_RGB32 images.
QImage MakeChartPicture();
QImage MakeIcon128();

// The desktop theme's icon at SIZE x SIZE (a multiple of 16, at most 1024):
// icon 128's stripes drawn whole pixels wide in a square with rounded,
// antialiased corners, inset by a sixteenth from 128 pixels up; transparent
// around it, Format_ARGB32_Premultiplied. A null image for any other size.
QImage MakeThemeIcon(int size);

}  // namespace velk
