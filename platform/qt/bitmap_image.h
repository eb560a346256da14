// SPDX-License-Identifier: MIT
// Pictures as pixels (platform/bitmap.h, platform/canvas.h) and Qt's images.
#pragma once

#include <QImage>

#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace velk {

// The picture's own pixels seen as an image, without a copy: valid while the
// picture is neither changed nor destroyed. Opaque (the alpha ignored) unless
// `alpha`.
inline QImage ImageOf(const Bitmap& picture, bool alpha = false)
{
    if (picture.IsNull()) return {};
    return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                  static_cast<qsizetype>(picture.width) * 4, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// The surface's pixels as an image, without a copy: valid while the surface
// is neither resized nor destroyed; it shows what is drawn after it was made.
QImage ImageOf(const Surface& surface);

// The image's pixels as a picture (any format; alpha kept, not premultiplied).
Bitmap BitmapOf(const QImage& image);

}  // namespace velk
