// SPDX-License-Identifier: MIT
// Plain pixel buffers on GDI: drawn into a device context, or made into an
// icon. A buffer is top-down, rows of `width` pixels without padding, each
// pixel 0x00RRGGBB; the top byte is ignored.
#pragma once

#include <windows.h>

#include <cstdint>

namespace velk::win32 {

// The system's handle types by their global names: the window layer's
// headers, included before this one, have an HICON of their own.

struct PixelsView {
    int width;
    int height;
    const std::uint32_t* pixels;
};

// Draws the part `source` of the pixels (their coordinates; clipped to them)
// with its top-left corner at (x, y) of `dc`, one pixel for one. False when
// nothing of `source` lies within the pixels or GDI refuses.
bool DrawPixels(::HDC dc, int x, int y, PixelsView pixels, ::RECT source);

// An opaque icon of the pixels' size; the caller owns it (DestroyIcon).
// Null for an empty buffer or when GDI refuses.
::HICON CreateIconFromPixels(PixelsView pixels);

}  // namespace velk::win32
