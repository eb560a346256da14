// SPDX-License-Identifier: MIT
// A picture as the bytes of a PNG file: 8-bit RGB, no filter, the image data
// in stored (uncompressed) deflate blocks. Plain code without <windows.h>,
// so that its files are read back by another decoder on Linux too.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/bitmap.h"

namespace velk {

// Empty for an empty picture. The alpha bytes are not written: the picture
// is opaque.
std::vector<std::byte> EncodePng(const Bitmap& picture);

}  // namespace velk
