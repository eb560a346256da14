// SPDX-License-Identifier: MIT
#include "platform/picture_file.h"
#include "platform/canvas.h"
#include "platform/win32/png_writer.h"
#include "platform/win32/win32_api.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velk {

// The whole file is encoded in memory before the path is opened, so an empty picture fails without
// creating or truncating a file.
bool SavePicturePng(const Bitmap& picture, const std::string& path, std::string* reason)
{
    const std::vector<std::byte> bytes = EncodePng(picture);
    if (bytes.empty()) {
        if (reason != nullptr) *reason = "";
        return false;
    }
    // _wfopen takes the path in UTF-16, so a path with Japanese characters opens as named.
    std::FILE* file = _wfopen(win32::Wide(path).c_str(), L"wb");
    if (file == nullptr) {
        if (reason != nullptr) *reason = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    // A short write and a failed close both fail the save, and the reason is read from errno after
    // fclose.
    if (!(written && closed) && reason != nullptr) *reason = std::strerror(errno);
    return written && closed;
}

// The encoder takes plain pixels: a copy, made once per file.
bool SavePicturePng(const Surface& picture, const std::string& path, std::string* reason)
{
    return SavePicturePng(picture.ToBitmap(), path, reason);
}

}  // namespace velk
