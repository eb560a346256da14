// SPDX-License-Identifier: MIT
// A surface's device context, for the painting that copies it to a window.
#pragma once

#include "platform/canvas.h"
#include "platform/win32/win32_api.h"

namespace velk::win32 {

// The memory DC that holds the surface's DIB section; null for a null surface.
::HDC SurfaceDC(const Surface& surface);

}  // namespace velk::win32
