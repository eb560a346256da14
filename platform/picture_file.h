// SPDX-License-Identifier: MIT
// Pictures written to files.
#pragma once

#include <string>

#include "platform/bitmap.h"

namespace velk {

class Surface;  // canvas.h

// Writes `picture` (opaque) as a PNG file at `path`; false, and why in
// `reason` when one is known ("" when not), when it cannot be written.
bool SavePicturePng(const Bitmap& picture, const std::string& path, std::string* reason);
bool SavePicturePng(const Surface& picture, const std::string& path, std::string* reason);

}  // namespace velk
