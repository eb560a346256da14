// SPDX-License-Identifier: MIT
// The Windows side's PNG files, read back by another decoder (Qt's): every
// pixel comes back, for pictures of one deflate block and of several.
#include "platform/win32/png_writer.h"

#include <QImage>

#include <gtest/gtest.h>

namespace velk {
namespace {

Bitmap Pattern(int width, int height)
{
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b.Row(y)[x] = RgbPixel(x * 7, y * 13, (x ^ y) * 3);
    return b;
}

TEST(PngWriter, EveryPixelComesBack)
{
    // 1 x 1; an odd row length; the chart's size, whose rows need several
    // stored blocks (360 * 3 + 1 bytes a row, 328 rows).
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{360, 328}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Bitmap picture = Pattern(w, h);
        picture.Row(0)[0] = 0x12345678;  // alpha is not written: opaque
        const std::vector<std::byte> bytes = EncodePng(picture);
        QImage image;
        ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG"));
        ASSERT_EQ(image.width(), w);
        ASSERT_EQ(image.height(), h);
        EXPECT_FALSE(image.hasAlphaChannel());
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((rgb.pixel(x, y) & 0xFFFFFFu) != (picture.Pixel(x, y) & 0xFFFFFFu)) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_TRUE(EncodePng(Bitmap()).empty());
}

}  // namespace
}  // namespace velk
