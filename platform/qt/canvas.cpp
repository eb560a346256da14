// SPDX-License-Identifier: MIT
#include "platform/canvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

#include "platform/qt/bitmap_image.h"

namespace velk {

// The image is never shared: the rows the program writes are its own.
struct Surface::Native {
    // Canvas opens its painter on this image, and Resize replaces it.
    QImage image;
};

Surface::Surface() : native_(std::make_unique<Native>()) {}
Surface::~Surface() = default;

// Negative sizes count as zero. An unchanged size returns early and keeps the pixels; any other
// size starts over in black, so the old drawing is lost.
void Surface::Resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    // With either side zero there is no image, and bits_ below becomes null.
    native_->image = width > 0 && height > 0 ? QImage(width, height, QImage::Format_RGB32) : QImage();
    native_->image.fill(Qt::black);
    width_ = width;
    height_ = height;
    // The row pointers come from this image's own memory, so they stay good only until the next
    // Resize that changes the size.
    bits_ = native_->image.isNull() ? nullptr : reinterpret_cast<std::uint32_t*>(native_->image.bits());
}

// The top byte of every pixel is set, so the picture is opaque whatever was written there:
// 0x00336699 becomes 0xFF336699.
Bitmap Surface::ToBitmap() const
{
    Bitmap picture(width_, height_);
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t* from = Row(y);
        std::uint32_t* to = picture.Row(y);
        for (int x = 0; x < width_; ++x) to[x] = from[x] | 0xFF000000u;
    }
    return picture;
}

QImage ImageOf(const Surface& surface)
{
    if (surface.IsNull()) return {};
    // One row is Width() * 4 bytes: a surface 3 pixels wide gives 12.
    return QImage(reinterpret_cast<const uchar*>(surface.Row(0)), surface.Width(), surface.Height(),
                  static_cast<qsizetype>(surface.Width()) * 4, QImage::Format_RGB32);
}

namespace {

// The top byte is the alpha: 0xFF336699 paints opaque, while 0x00336699 paints nothing.
QColor ColourOf(std::uint32_t pixel) { return QColor::fromRgba(pixel); }

// Any value not named here draws solid.
Qt::PenStyle StyleOf(PenStyle style)
{
    switch (style) {
    case PenStyle::Dash: return Qt::DashLine;
    case PenStyle::Dot: return Qt::DotLine;
    case PenStyle::Solid: break;
    }
    return Qt::SolidLine;
}

// DT_CENTER wins over DT_RIGHT, and with neither the text goes left; DT_VCENTER wins over
// DT_BOTTOM. DT_RIGHT | DT_VCENTER gives AlignRight | AlignVCenter. Without DT_NOCLIP, Qt clips
// the text to its box.
int AlignmentOf(UINT format)
{
    int flags = (format & DT_CENTER) != 0  ? Qt::AlignHCenter
                : (format & DT_RIGHT) != 0 ? Qt::AlignRight
                                           : Qt::AlignLeft;
    if ((format & DT_VCENTER) != 0) flags |= Qt::AlignVCenter;
    else if ((format & DT_BOTTOM) != 0) flags |= Qt::AlignBottom;
    if ((format & DT_NOCLIP) != 0) flags |= Qt::TextDontClip;
    return flags;
}

}  // namespace

struct Canvas::Native {
    // The painter is active on the surface's image from the canvas's construction until its
    // destruction.
    explicit Native(QImage& image) : painter(&image) {}
    QPainter painter;
    // Only DrawText uses this colour; lines and outlines keep the pen's.
    QColor text{Qt::black};
};

Canvas::Canvas(Surface& surface) : native_(std::make_unique<Native>(surface.Impl().image)) {}
Canvas::~Canvas() = default;

void Canvas::FillRect(const CRect& rect, std::uint32_t colour)
{
    native_->painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ColourOf(colour));
}

void Canvas::SetPen(std::uint32_t colour, int width, PenStyle style)
{
    native_->painter.setPen(QPen(ColourOf(colour), width, StyleOf(style)));
}

void Canvas::SetBrush(std::uint32_t colour) { native_->painter.setBrush(ColourOf(colour)); }
void Canvas::SetNoBrush() { native_->painter.setBrush(Qt::NoBrush); }

void Canvas::DrawPoint(int x, int y) { native_->painter.drawPoint(x, y); }
void Canvas::DrawLine(int x1, int y1, int x2, int y2) { native_->painter.drawLine(x1, y1, x2, y2); }
void Canvas::DrawLine(PointF from, PointF to)
{
    native_->painter.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

namespace {

QPolygonF PolygonOf(const std::vector<PointF>& points)
{
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const PointF& p : points) polygon << QPointF(p.x, p.y);
    return polygon;
}

}  // namespace

void Canvas::DrawPolyline(const std::vector<PointF>& points) { native_->painter.drawPolyline(PolygonOf(points)); }
void Canvas::DrawPolygon(const std::vector<PointF>& points) { native_->painter.drawPolygon(PolygonOf(points)); }

void Canvas::DrawEllipse(PointF centre, double radiusX, double radiusY)
{
    native_->painter.drawEllipse(QPointF(centre.x, centre.y), radiusX, radiusY);
}

// The outline through the edge pixels: Qt's one-pixel outline of a rectangle
// runs one pixel right of and below it.
void Canvas::DrawRect(const CRect& rect)
{
    // A CRect 10 wide becomes a QRect 9 wide, whose outline then covers columns left to left + 9.
    native_->painter.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void Canvas::SetClip(const CRect& rect)
{
    // Each call replaces the previous clip rather than narrowing it.
    native_->painter.setClipRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
}

void Canvas::NoClip() { native_->painter.setClipping(false); }

void Canvas::SetFont(int pixelHeight)
{
    // Only the pixel size changes; family and weight stay as the painter had them.
    QFont font = native_->painter.font();
    font.setPixelSize(pixelHeight);
    native_->painter.setFont(font);
}

void Canvas::SetTextColour(std::uint32_t colour) { native_->text = ColourOf(colour); }

int Canvas::TextWidth(const std::string& text) const
{
    // Measured with the painter's current font, so SetFont must come first for the width to match
    // the drawing.
    return QFontMetrics(native_->painter.font()).horizontalAdvance(QString::fromUtf8(text));
}

int Canvas::TextHeight() const { return QFontMetrics(native_->painter.font()).height(); }

namespace {

// Qt draws text with the pen: the text's colour, for this text only.
template <typename Box>
void DrawTextIn(QPainter& painter, const QColor& colour, const Box& box, UINT format, const std::string& text)
{
    // The pen is swapped only when its colour differs, and it is restored afterwards, so lines
    // drawn later keep their own colour.
    const QPen pen = painter.pen();
    const bool other = pen.color() != colour;
    if (other) painter.setPen(colour);
    painter.drawText(box, AlignmentOf(format), QString::fromUtf8(text));
    if (other) painter.setPen(pen);
}

}  // namespace

void Canvas::DrawText(const std::string& text, const CRect& box, UINT format)
{
    DrawTextIn(native_->painter, native_->text, QRect(box.left, box.top, box.Width(), box.Height()), format, text);
}

void Canvas::DrawText(const std::string& text, const RectF& box, UINT format)
{
    DrawTextIn(native_->painter, native_->text, QRectF(box.left, box.top, box.width, box.height), format, text);
}

}  // namespace velk
