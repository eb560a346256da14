// SPDX-License-Identifier: MIT
// Points and rectangles as the window system gives them: a rectangle's
// right and bottom excluded. And positions between pixels, for what is
// drawn at them.
#pragma once

#include <algorithm>

namespace velk {

struct CPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const CPoint&, const CPoint&) = default;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;   // excluded
    int bottom = 0;  // excluded
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void OffsetRect(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // The common part of a and b; all zero (and false) when they do not meet.
    bool IntersectRect(const CRect& a, const CRect& b)
    {
        *this = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
        if (!IsRectEmpty()) return true;
        *this = {};
        return false;
    }
    // The smallest rectangle holding a and b; an empty one adds nothing.
    // False when both are empty (and this is then all zero).
    bool UnionRect(const CRect& a, const CRect& b)
    {
        if (a.IsRectEmpty() || b.IsRectEmpty()) {
            *this = a.IsRectEmpty() ? (b.IsRectEmpty() ? CRect{} : b) : a;
            return !IsRectEmpty();
        }
        *this = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
        return true;
    }
    friend bool operator==(const CRect&, const CRect&) = default;
};

// A position in pixels that need not be whole, for lines and ellipses drawn
// where a computation puts them; the drawing rounds it to a pixel.
struct PointF {
    double x = 0.0;
    double y = 0.0;
};

// A box in pixels, its size given as such (not as a right edge, which would
// be rounded once more).
struct RectF {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};

}  // namespace velk
