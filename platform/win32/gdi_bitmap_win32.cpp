// SPDX-License-Identifier: MIT
#include "platform/win32/gdi_bitmap_win32.h"

#include <algorithm>
#include <vector>

namespace velk::win32 {

namespace {

BITMAPINFO TopDownInfo(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

bool DrawPixels(HDC dc, int x, int y, PixelsView pixels, RECT source)
{
    if (!pixels.pixels || pixels.width <= 0 || pixels.height <= 0) return false;
    RECT part{};
    const RECT all{0, 0, pixels.width, pixels.height};
    if (!IntersectRect(&part, &source, &all)) return false;
    x += part.left - source.left;
    y += part.top - source.top;
    const int w = part.right - part.left;
    const int h = part.bottom - part.top;
    // The bitmap handed over holds exactly the part's rows, so the source's
    // vertical origin is 0 whichever way GDI counts the rows of a top-down
    // bitmap: the question where a top-down source's row 0 lies never arises.
    const BITMAPINFO info = TopDownInfo(pixels.width, h);
    const std::uint32_t* first = pixels.pixels + static_cast<std::size_t>(part.top) * pixels.width;
    const int lines = SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), part.left, 0, 0,
                                        static_cast<UINT>(h), first, &info, DIB_RGB_COLORS);
    return lines == h;
}

HICON CreateIconFromPixels(PixelsView pixels)
{
    if (!pixels.pixels || pixels.width <= 0 || pixels.height <= 0) return nullptr;
    const BITMAPINFO info = TopDownInfo(pixels.width, pixels.height);
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour) return nullptr;
    // An alpha byte anywhere would make the icon's colour bitmap its own
    // mask; with all of them zero the mask below decides: opaque everywhere.
    const std::size_t count = static_cast<std::size_t>(pixels.width) * pixels.height;
    std::transform(pixels.pixels, pixels.pixels + count, static_cast<std::uint32_t*>(bits),
                   [](std::uint32_t p) { return p & 0x00FFFFFFu; });
    GdiFlush();
    // A monochrome mask of zeros; its rows are WORD aligned.
    const int maskStride = ((pixels.width + 15) / 16) * 2;
    const std::vector<BYTE> zeros(static_cast<std::size_t>(maskStride) * pixels.height, 0);
    HBITMAP mask = CreateBitmap(pixels.width, pixels.height, 1, 1, zeros.data());
    HICON icon = nullptr;
    if (mask) {
        ICONINFO ii{};
        ii.fIcon = TRUE;
        ii.hbmMask = mask;
        ii.hbmColor = colour;
        icon = CreateIconIndirect(&ii);  // copies both bitmaps
        DeleteObject(mask);
    }
    DeleteObject(colour);
    return icon;
}

}  // namespace velk::win32
