// SPDX-License-Identifier: MIT
// Pictures that the program draws: a Surface holds the pixels, a Canvas draws
// on one in the manner of a device context (a pen, a brush, a font, a clip).
// The pixels live where the toolkit draws them, so the program may touch
// them itself between drawings and a window shows them without a copy
// (CPaintDC::DrawSurface). Nothing is antialiased but the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/rect.h"
#include "platform/win_defs.h"

namespace velk {

// Rows top-down, Width() pixels each without padding, 0xAARRGGBB as in a
// Bitmap. What the program writes keeps its alpha byte; what a Canvas draws
// may leave any alpha byte behind (the system's drawing does not keep it), so
// compare colours without it, or through ToBitmap.
class Surface {
public:
    Surface();
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Black pixels at the new size; the same size keeps the picture.
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsNull() const { return bits_ == nullptr; }
    std::uint32_t* Row(int y) { return bits_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
    const std::uint32_t* Row(int y) const
    {
        return bits_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }
    // A copy, opaque (every alpha byte 0xFF).
    Bitmap ToBitmap() const;

    struct Native;  // the implementation's: the image or the DIB section
    Native& Impl() const { return *native_; }

private:
    std::unique_ptr<Native> native_;
    std::uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

enum class PenStyle : std::uint8_t { Solid, Dash, Dot };

// Drawing on a surface from construction to destruction; the surface is not
// resized meanwhile, and its pixels are the program's again once the canvas
// is gone. Integer coordinates name pixels; a solid line's both ends are
// drawn.
class Canvas {
public:
    explicit Canvas(Surface& surface);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The rectangle's pixels in the colour; blended by the colour's alpha
    // (0xFF: opaque, as a selection's tint is not).
    void FillRect(const CRect& rect, std::uint32_t colour);

    // Lines, points and outlines; width 1 is one pixel.
    void SetPen(std::uint32_t colour, int width = 1, PenStyle style = PenStyle::Solid);
    // The inside of ellipses, polygons and rectangles; none: left as it is.
    void SetBrush(std::uint32_t colour);
    void SetNoBrush();

    void DrawPoint(int x, int y);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawLine(PointF from, PointF to);
    void DrawPolyline(const std::vector<PointF>& points);
    void DrawPolygon(const std::vector<PointF>& points);  // closed; odd-even filled
    void DrawEllipse(PointF centre, double radiusX, double radiusY);
    // The outline on the rectangle's own edge pixels, the brush inside.
    void DrawRect(const CRect& rect);

    // Nothing is drawn outside the rectangle until the next SetClip or
    // NoClip.
    void SetClip(const CRect& rect);
    void NoClip();

    // The window's font at a height in pixels (the em height, as the
    // templates' fonts are sized).
    void SetFont(int pixelHeight);
    void SetTextColour(std::uint32_t colour);
    int TextWidth(const std::string& text) const;  // UTF-8, one line
    int TextHeight() const;                        // a line's
    // One line of UTF-8 text placed in the box by DT_LEFT/DT_CENTER/DT_RIGHT
    // and DT_TOP/DT_VCENTER/DT_BOTTOM; what overflows the box is cut off
    // unless DT_NOCLIP.
    void DrawText(const std::string& text, const CRect& box, UINT format);
    void DrawText(const std::string& text, const RectF& box, UINT format);

    struct Native;

private:
    std::unique_ptr<Native> native_;
};

}  // namespace velk
