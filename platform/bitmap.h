// SPDX-License-Identifier: MIT
// A picture as plain pixels, the form in which the program hands pictures
// and icons to the window layer and draws into them itself.
#pragma once

#include <cstdint>
#include <vector>

namespace velk {

// Rows top-down, `width` pixels each, no padding: pixels[y * width + x].
// A pixel is 0xAARRGGBB. A picture drawn into a window (CPaintDC::DrawBitmap)
// is opaque and its alpha is not looked at; an icon's alpha is its
// transparency (not premultiplied).
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Bitmap() = default;
    Bitmap(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill)
    {
    }
    bool IsNull() const { return pixels.empty(); }
    std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const std::uint32_t* Row(int y) const
    {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    std::uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
    friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

inline constexpr std::uint32_t RgbPixel(int red, int green, int blue)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(red & 0xFF) << 16) | (static_cast<std::uint32_t>(green & 0xFF) << 8) |
           static_cast<std::uint32_t>(blue & 0xFF);
}

}  // namespace velk
