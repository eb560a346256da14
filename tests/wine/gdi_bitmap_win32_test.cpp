// SPDX-License-Identifier: MIT
// Pixel buffers drawn by GDI into a DIB section and read back pixel by pixel.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/gdi_bitmap_win32.h"

namespace velk::win32 {
namespace {

constexpr std::uint32_t kBackground = 0x123456;

// A memory DC on a top-down 32-bit DIB section, cleared to kBackground.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        std::fill(bits_, bits_ + width * height, kBackground);
    }
    ~Canvas()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    std::uint32_t At(int x, int y) const
    {
        GdiFlush();
        return bits_[y * width_ + x] & 0xFFFFFFu;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    HDC dc_{};
    HBITMAP bitmap_{};
    HGDIOBJ old_{};
    std::uint32_t* bits_{};
};

// Every pixel different, so a flipped row or a shifted column shows; the
// top bytes vary as a caller's buffers may have them.
std::vector<std::uint32_t> Pattern(int width, int height)
{
    std::vector<std::uint32_t> p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t top = (x + y) % 3 == 0 ? 0x00u : (x + y) % 3 == 1 ? 0x80u : 0xFFu;
            p.push_back(top << 24 | static_cast<std::uint32_t>(x * 37 + 1) << 16 |
                        static_cast<std::uint32_t>(y * 53 + 2) << 8 | static_cast<std::uint32_t>(x * y + 3));
        }
    return p;
}

// Compares the whole canvas: the source's pixels where the drawn rectangle
// lies (its top-left at dest, showing source part `from`), background elsewhere.
void ExpectDrawn(const Canvas& canvas, const std::vector<std::uint32_t>& pixels, int width, POINT dest, RECT from)
{
    int wrong = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const int sx = x - dest.x + from.left;
            const int sy = y - dest.y + from.top;
            const bool inside = sx >= from.left && sx < from.right && sy >= from.top && sy < from.bottom;
            const std::uint32_t want = inside ? pixels[sy * width + sx] & 0xFFFFFFu : kBackground;
            if (canvas.At(x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << canvas.At(x, y) << ", expected "
                              << want;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(GdiBitmap, DrawsTheSourcePartAtItsPosition)
{
    constexpr int kW = 7, kH = 5;
    const std::vector<std::uint32_t> pixels = Pattern(kW, kH);
    struct Case {
        const char* what;
        RECT source;
        POINT at;
        RECT drawn;    // the part of the pixels that shows
        POINT drawnAt; // where its top-left corner lands
    };
    const Case cases[] = {
        {"all of it", {0, 0, kW, kH}, {0, 0}, {0, 0, kW, kH}, {0, 0}},
        {"a middle part, elsewhere", {2, 1, 5, 4}, {10, 3}, {2, 1, 5, 4}, {10, 3}},
        {"the bottom-right corner", {4, 3, kW, kH}, {1, 2}, {4, 3, kW, kH}, {1, 2}},
        {"a source past the end", {5, 3, 10, 9}, {1, 1}, {5, 3, kW, kH}, {1, 1}},
        {"a source before the start", {-2, -1, 3, 2}, {4, 4}, {0, 0, 3, 2}, {6, 5}},
        {"partly off the canvas", {0, 0, kW, kH}, {-3, -2}, {0, 0, kW, kH}, {-3, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(16, 12);
        EXPECT_TRUE(DrawPixels(canvas.dc(), c.at.x, c.at.y, {kW, kH, pixels.data()}, c.source));
        ExpectDrawn(canvas, pixels, kW, c.drawnAt, c.drawn);
    }
}

TEST(GdiBitmap, NothingToDraw)
{
    const std::vector<std::uint32_t> pixels = Pattern(4, 4);
    Canvas canvas(8, 8);
    EXPECT_FALSE(DrawPixels(canvas.dc(), 0, 0, {4, 4, pixels.data()}, {4, 0, 8, 4}));
    EXPECT_FALSE(DrawPixels(canvas.dc(), 0, 0, {0, 4, pixels.data()}, {0, 0, 4, 4}));
    ExpectDrawn(canvas, pixels, 4, {0, 0}, {0, 0, 0, 0});
}

// The icon shows every pixel as given, whatever the buffer's top bytes: an
// alpha byte left in would make some pixels see-through.
TEST(GdiBitmap, IconFromPixels)
{
    constexpr int kSize = 16;
    const std::vector<std::uint32_t> pixels = Pattern(kSize, kSize);
    HICON icon = CreateIconFromPixels({kSize, kSize, pixels.data()});
    ASSERT_NE(icon, nullptr);

    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    BITMAP colour{};
    GetObject(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, kSize);
    EXPECT_EQ(colour.bmHeight, kSize);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    Canvas canvas(24, 24);
    ASSERT_TRUE(DrawIconEx(canvas.dc(), 3, 5, icon, kSize, kSize, 0, nullptr, DI_NORMAL));
    ExpectDrawn(canvas, pixels, kSize, {3, 5}, {0, 0, kSize, kSize});
    DestroyIcon(icon);

    EXPECT_EQ(CreateIconFromPixels({0, 0, pixels.data()}), nullptr);
}

}  // namespace
}  // namespace velk::win32
