// SPDX-License-Identifier: MIT
#include "platform/cwnd.h"

#include <algorithm>
#include <cstring>

namespace velk {

HWND CWnd::Detach()
{
    HWND w = m_hWnd;
    m_hWnd = nullptr;
    return w;
}

// At most maxCount - 1 bytes plus a NUL are copied. A cut inside a UTF-8 sequence steps back to
// the character's start.
int CWnd::GetWindowText(char* buffer, int maxCount) const
{
    if (buffer == nullptr || maxCount <= 0) return 0;
    const std::string text = GetWindowText();
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    // never end inside a UTF-8 sequence
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// For example, rect (10, 5, 30, 100) gives width min(64, 20) = 20 and height 32. Against the area
// (0, 0, 1920, 1040), 5 ≥ 0 and 37 ≤ 1040, and the overlap is 30 − 10 = 20 ≥ 20, so the answer is
// TRUE.
BOOL IsRectOnWorkAreas(const CRect& rect, const std::vector<CRect>& workAreas)
{
    if (rect.IsRectEmpty()) return FALSE;
    const int width = std::min(64, rect.Width());
    const int height = std::min(32, rect.Height());
    for (const CRect& area : workAreas) {
        if (rect.top < area.top || rect.top + height > area.bottom) continue;
        if (std::min(rect.right, area.right) - std::max(rect.left, area.left) >= width) return TRUE;
    }
    return FALSE;
}

}  // namespace velk
