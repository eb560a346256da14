// SPDX-License-Identifier: MIT
#include "platform/canvas.h"
#include "platform/win32/canvas_win32.h"
#include "platform/win32/japanese_font_win32.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velk {

// A top-down 32-bit DIB section, selected into a memory DC of its own for as
// long as it lives: GDI draws into the very pixels the program touches.
struct Surface::Native {
    // The memory DC, the DIB section selected into it, and the object the DC held before, which
    // Release selects back before deleting the DC.
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;

    Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    ~Native() { Release(); }
    // Every handle goes back to null, so a later call, as from the destructor after Resize, finds
    // nothing left to free.
    void Release()
    {
        if (dc != nullptr) {
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (bitmap != nullptr) DeleteObject(bitmap);
        dc = nullptr;
        bitmap = nullptr;
        old = nullptr;
    }
};

Surface::Surface() : native_(std::make_unique<Native>()) {}
Surface::~Surface() = default;

// Negative sizes count as zero, and an unchanged size keeps the pixels. Any other size frees the
// old bitmap first, so a failure leaves a null surface of 0 by 0 rather than a stale size.
void Surface::Resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    native_->Release();
    bits_ = nullptr;
    width_ = height_ = 0;
    if (width == 0 || height == 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // Its memory starts zeroed: black.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = bitmap != nullptr ? CreateCompatibleDC(nullptr) : nullptr;
    if (dc == nullptr) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        return;  // no memory for it: a null surface, which the pictures skip
    }
    native_->bitmap = bitmap;
    native_->dc = dc;
    // The DC's first bitmap is kept in old so that Release can put it back.
    native_->old = SelectObject(dc, bitmap);
    bits_ = static_cast<std::uint32_t*>(bits);
    width_ = width;
    height_ = height;
}

HDC win32::SurfaceDC(const Surface& surface) { return surface.Impl().dc; }

Bitmap Surface::ToBitmap() const
{
    // GDI may still hold drawing in its batch; the flush lands it in the bits before they are
    // read.
    GdiFlush();
    Bitmap picture(width_, height_);
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t* from = Row(y);
        std::uint32_t* to = picture.Row(y);
        // Every pixel is made opaque, whatever its top byte held.
        for (int x = 0; x < width_; ++x) to[x] = from[x] | 0xFF000000u;
    }
    return picture;
}

namespace {

// Red from bits 16 to 23, green 8 to 15, blue 0 to 7, with alpha dropped: 0x80FF8000 gives
// RGB(255, 128, 0).
COLORREF ColourRef(std::uint32_t pixel) { return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); }

// Text before any SetFont: about the size of the templates' 9 points.
constexpr int kDefaultFontPixels = 12;

}  // namespace

// What a canvas keeps over the surface's DC: the saved DC state, the pen, brush and font it made
// and deletes, the pen colour for hand-drawn pixels, and the clip that FillRect's own blending
// keeps to.
struct Canvas::Native {
    Native(Surface& s, HDC d) : surface(s), dc(d) {}
    Surface& surface;
    HDC dc;
    // The SaveDC level that the destructor restores.
    int saved = 0;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    COLORREF penColour = 0;
    bool thinSolidPen = true;  // a line's last pixel, which GDI leaves out, is drawn by hand
    std::optional<CRect> clip;

    template <typename Handle>
    void Select(Handle& slot, Handle made)
    {
        if (made == nullptr) return;  // GDI refused: the old one stays
        // The new object is selected before the old one is deleted, so the DC never holds a
        // deleted handle.
        SelectObject(dc, made);
        if (slot != nullptr) DeleteObject(slot);
        slot = made;
    }
    void EnsureFont()
    {
        // Made on the first text measured or drawn when SetFont was never called.
        if (font == nullptr) Select(font, MakeFont(kDefaultFontPixels));
    }
    // The templates' face, or one with the Japanese glyphs where the system lacks it.
    static HFONT MakeFont(int pixelHeight)
    {
        // A negative height asks for the character height in pixels rather than the cell height.
        return CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           win32::JapaneseFace(win32::kTemplateFace).c_str());
    }
    void EndPixel(int x, int y) const
    {
        // For example, a line from (0,0) to (5,0): LineTo fills x 0 to 4, and this adds (5,0).
        if (thinSolidPen) SetPixelV(dc, x, y, penColour);
    }
};

// A null surface leaves dc null, and then every method returns without drawing.
Canvas::Canvas(Surface& surface) : native_(std::make_unique<Native>(surface, surface.Impl().dc))
{
    Native& n = *native_;
    if (n.dc == nullptr) return;
    // Saved before any change, so the destructor's RestoreDC undoes the background mode, text
    // colour, brush, pen and clip together.
    n.saved = SaveDC(n.dc);
    SetBkMode(n.dc, TRANSPARENT);
    SetTextColor(n.dc, RGB(0, 0, 0));
    // With the stock null brush, shapes are outlines until SetBrush.
    SelectObject(n.dc, GetStockObject(NULL_BRUSH));
    SetPen(RgbPixel(0, 0, 0));
}

Canvas::~Canvas()
{
    Native& n = *native_;
    if (n.dc == nullptr) return;
    RestoreDC(n.dc, n.saved);  // selects what was there before: ours can go
    if (n.pen != nullptr) DeleteObject(n.pen);
    if (n.brush != nullptr) DeleteObject(n.brush);
    if (n.font != nullptr) DeleteObject(n.font);
    GdiFlush();  // the pixels are the program's again
}

void Canvas::FillRect(const CRect& rect, std::uint32_t colour)
{
    Native& n = *native_;
    if (n.dc == nullptr) return;
    // An alpha of 0xFF fills through GDI and 0 draws nothing; anything between is blended by hand
    // below.
    const std::uint32_t alpha = colour >> 24;
    if (alpha == 0xFF) {
        HBRUSH brush = CreateSolidBrush(ColourRef(colour));
        const RECT r{rect.left, rect.top, rect.right, rect.bottom};
        ::FillRect(n.dc, &r, brush);
        DeleteObject(brush);
        return;
    }
    if (alpha == 0) return;
    // GDI has no translucent fill of its own: blended here, within the clip.
    CRect part;
    // Pixels written directly bypass GDI's clip region, so the part is cut to the surface and then
    // to the remembered clip.
    if (!part.IntersectRect(rect, CRect{0, 0, n.surface.Width(), n.surface.Height()})) return;
    if (n.clip && !part.IntersectRect(part, *n.clip)) return;
    // Pending GDI drawing must land before the pixels are read.
    GdiFlush();
    const auto blend = [alpha](std::uint32_t over, std::uint32_t under, int shift) {
        const std::uint32_t a = (over >> shift) & 0xFF;
        const std::uint32_t b = (under >> shift) & 0xFF;
        // A rounded mix per channel: with alpha 128, over 255 and under 0, (255*128 + 127) / 255
        // gives 128.
        return ((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
    };
    for (int y = part.top; y < part.bottom; ++y) {
        std::uint32_t* row = n.surface.Row(y);
        // The pixel's own alpha byte stays; only red, green and blue are mixed.
        for (int x = part.left; x < part.right; ++x)
            row[x] = (row[x] & 0xFF000000u) | blend(colour, row[x], 16) | blend(colour, row[x], 8) |
                     blend(colour, row[x], 0);
    }
}

void Canvas::SetPen(std::uint32_t colour, int width, PenStyle style)
{
    Native& n = *native_;
    if (n.dc == nullptr) return;
    const DWORD kind = style == PenStyle::Dash ? PS_DASH : style == PenStyle::Dot ? PS_DOT : PS_SOLID;
    HPEN pen = nullptr;
    // A width of 1 or less, zero and negative included, gets a one-pixel pen.
    if (width <= 1) {
        pen = CreatePen(static_cast<int>(kind), 1, ColourRef(colour));
    } else {
        // Wider: the ends square and the corners bevelled, as the other
        // implementation draws them.
        LOGBRUSH brush{BS_SOLID, ColourRef(colour), 0};
        pen = ExtCreatePen(PS_GEOMETRIC | kind | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, static_cast<DWORD>(width), &brush, 0,
                           nullptr);
    }
    n.Select(n.pen, pen);
    n.penColour = ColourRef(colour);
    // Only a thin solid line gets its end pixel added by hand.
    n.thinSolidPen = width <= 1 && style == PenStyle::Solid;
}

void Canvas::SetBrush(std::uint32_t colour)
{
    Native& n = *native_;
    if (n.dc != nullptr) n.Select(n.brush, CreateSolidBrush(ColourRef(colour)));
}

void Canvas::SetNoBrush()
{
    Native& n = *native_;
    if (n.dc == nullptr) return;
    // The stock brush goes in before the owned one is deleted.
    SelectObject(n.dc, GetStockObject(NULL_BRUSH));
    if (n.brush != nullptr) DeleteObject(n.brush);
    n.brush = nullptr;
}

void Canvas::DrawPoint(int x, int y)
{
    // A point takes the pen's colour, not the brush's.
    if (native_->dc != nullptr) SetPixelV(native_->dc, x, y, native_->penColour);
}

void Canvas::DrawLine(int x1, int y1, int x2, int y2)
{
    Native& n = *native_;
    if (n.dc == nullptr) return;
    MoveToEx(n.dc, x1, y1, nullptr);
    LineTo(n.dc, x2, y2);
    n.EndPixel(x2, y2);
}

namespace {

// Clamped to ±1e6 before rounding, so a huge or infinite coordinate cannot overflow int. Halves
// round away from zero: 2.5 gives 3 and -2.5 gives -3.
int ToPixel(double v) { return static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6))); }
POINT PointOf(PointF p) { return POINT{ToPixel(p.x), ToPixel(p.y)}; }

std::vector<POINT> PointsOf(const std::vector<PointF>& points)
{
    std::vector<POINT> out;
    out.reserve(points.size());
    for (const PointF& p : points) out.push_back(PointOf(p));
    return out;
}

}  // namespace

void Canvas::DrawLine(PointF from, PointF to)
{
    const POINT a = PointOf(from);
    const POINT b = PointOf(to);
    DrawLine(a.x, a.y, b.x, b.y);
}

void Canvas::DrawPolyline(const std::vector<PointF>& points)
{
    Native& n = *native_;
    if (n.dc == nullptr || points.empty()) return;
    const std::vector<POINT> p = PointsOf(points);
    ::Polyline(n.dc, p.data(), static_cast<int>(p.size()));
    // Polyline also leaves out the last point, which is added here as in DrawLine.
    n.EndPixel(p.back().x, p.back().y);
}

void Canvas::DrawPolygon(const std::vector<PointF>& points)
{
    Native& n = *native_;
    // With fewer than two points, nothing is drawn.
    if (n.dc == nullptr || points.size() < 2) return;
    const std::vector<POINT> p = PointsOf(points);
    // ALTERNATE fills by even-odd, so the overlaps of a self-crossing outline such as a
    // five-pointed star stay unfilled.
    SetPolyFillMode(n.dc, ALTERNATE);
    ::Polygon(n.dc, p.data(), static_cast<int>(p.size()));
}

// GDI's box excludes its right and bottom edges; the outline runs through
// the extreme pixels, as on the other implementation.
void Canvas::DrawEllipse(PointF centre, double radiusX, double radiusY)
{
    Native& n = *native_;
    if (n.dc == nullptr) return;
    ::Ellipse(n.dc, ToPixel(centre.x - radiusX), ToPixel(centre.y - radiusY), ToPixel(centre.x + radiusX) + 1,
              ToPixel(centre.y + radiusY) + 1);
}

void Canvas::DrawRect(const CRect& rect)
{
    Native& n = *native_;
    // Drawn with the current pen and brush; the null brush leaves just the outline.
    if (n.dc != nullptr) ::Rectangle(n.dc, rect.left, rect.top, rect.right, rect.bottom);
}

void Canvas::SetClip(const CRect& rect)
{
    Native& n = *native_;
    if (n.dc == nullptr) return;
    HRGN region = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    SelectClipRgn(n.dc, region);  // copies it
    DeleteObject(region);
    // Kept for FillRect's blending, which writes pixels itself.
    n.clip = rect;
}

void Canvas::NoClip()
{
    Native& n = *native_;
    if (n.dc == nullptr) return;
    SelectClipRgn(n.dc, nullptr);
    n.clip.reset();
}

void Canvas::SetFont(int pixelHeight)
{
    Native& n = *native_;
    // If the font cannot be made, the previous one stays.
    if (n.dc != nullptr) n.Select(n.font, Native::MakeFont(pixelHeight));
}

void Canvas::SetTextColour(std::uint32_t colour)
{
    if (native_->dc != nullptr) SetTextColor(native_->dc, ColourRef(colour));
}

int Canvas::TextWidth(const std::string& text) const
{
    Native& n = *native_;
    if (n.dc == nullptr || text.empty()) return 0;
    // A const method can still make the font, because native_ points to data that the canvas does
    // not hold as const.
    n.EnsureFont();
    const std::wstring wide = win32::Wide(text);
    SIZE size{};
    GetTextExtentPoint32W(n.dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

int Canvas::TextHeight() const
{
    Native& n = *native_;
    if (n.dc == nullptr) return 0;
    n.EnsureFont();
    TEXTMETRICW metrics{};
    GetTextMetricsW(n.dc, &metrics);
    // tmHeight is the font's ascent plus its descent.
    return metrics.tmHeight;
}

namespace {

// What GDI needs beside the caller's flags: DT_VCENTER and DT_BOTTOM act on a
// single line only; an ampersand is a character, not a mnemonic.
UINT FormatOf(UINT format) { return format | DT_SINGLELINE | DT_NOPREFIX; }

}  // namespace

void Canvas::DrawText(const std::string& text, const CRect& box, UINT format)
{
    Native& n = *native_;
    if (n.dc == nullptr || text.empty()) return;
    n.EnsureFont();
    std::wstring wide = win32::Wide(text);
    RECT r{box.left, box.top, box.right, box.bottom};
    DrawTextW(n.dc, wide.data(), static_cast<int>(wide.size()), &r, FormatOf(format));
}

void Canvas::DrawText(const std::string& text, const RectF& box, UINT format)
{
    // The right and bottom edges are rounded from left plus width: left 1.4 and width 2.4 give
    // left 1 and right 4.
    const CRect pixels{ToPixel(box.left), ToPixel(box.top), ToPixel(box.left + box.width),
                       ToPixel(box.top + box.height)};
    DrawText(text, pixels, format);
}

}  // namespace velk
