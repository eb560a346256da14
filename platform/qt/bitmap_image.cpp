// SPDX-License-Identifier: MIT
#include "platform/qt/bitmap_image.h"

#include <cstring>

namespace velk {

Bitmap BitmapOf(const QImage& image)
{
    if (image.isNull()) return {};
    // Conversion gives any source format the same unpremultiplied four-byte pixels, so each row
    // copies whole; a null image gives an empty picture.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    Bitmap picture(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(picture.Row(y), argb.constScanLine(y), static_cast<std::size_t>(argb.width()) * 4);
    return picture;
}

}  // namespace velk
