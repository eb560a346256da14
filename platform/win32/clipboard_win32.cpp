// SPDX-License-Identifier: MIT
#include "platform/clipboard.h"
#include "platform/win32/win32_api.h"

#include <cstring>

namespace velk {

// Copies the text as UTF-16 into movable global memory. A failed allocation, or a clipboard that
// will not open, drops the text and leaves the clipboard as it was.
void SetClipboardText(const std::string& text)
{
    const std::wstring wide = win32::Wide(text);
    // The +1 copies the null that ends CF_UNICODETEXT.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return;
    std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return;
    }
    EmptyClipboard();
    // The clipboard owns the memory once it took it.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    CloseClipboard();
}

}  // namespace velk
