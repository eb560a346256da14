// SPDX-License-Identifier: MIT
// Points and rectangles as the window system gives them: a rectangle's
// right and bottom excluded.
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
    friend bool operator==(const CRect&, const CRect&) = default;
};

}  // namespace velk
