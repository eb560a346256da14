// SPDX-License-Identifier: MIT
#include "res/pictures.h"
#include "res/picture_pixels.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velk {
namespace {

QImage ImageOf(const Bitmap& picture)
{
    // Copies the pixels one scan line at a time, each row through its own scanLine pointer.
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height; ++y)
        std::copy(picture.Row(y), picture.Row(y) + picture.width, reinterpret_cast<QRgb*>(image.scanLine(y)));
    return image;
}

}  // namespace

QImage MakeChartPicture() { return ImageOf(MakeChartPixels()); }

QImage MakeIcon128() { return ImageOf(MakeIconPixels()); }

QImage MakeThemeIcon(int size)
{
    // Any other size gives a null image, which icon_png reports as a usage error.
    if (size < 16 || size > 1024 || size % 16 != 0) return {};
    // Large icons leave the theme's customary margin; the body stays a
    // multiple of 16 so that every stripe is whole pixels wide.
    const int inset = size >= 128 ? size / 16 : 0;
    // For size 256: inset 16, body 224, stripe 14. For size 64: inset 0, body 64, stripe 4.
    const int body = size - 2 * inset;
    const int stripe = body / 16;
    const QImage icon = MakeIcon128();
    QImage row(body, 1, QImage::Format_ARGB32_Premultiplied);
    // A one-pixel row of the icon's columns, each widened stripe times; with stripe 14, x 0 to 13
    // take column 0.
    for (int x = 0; x < body; ++x) row.setPixel(x, 0, icon.pixel(x / stripe, 0));

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The texture brush repeats the one-line row downwards, and its origin at the inset puts the
    // first stripe at the square's left edge.
    painter.setBrushOrigin(inset, inset);
    const qreal radius = body / 8.0;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(inset, inset, body, body), radius, radius);
    painter.fillPath(outline, QBrush(row));
    painter.end();
    return image;
}

}  // namespace velk
