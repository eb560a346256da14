// SPDX-License-Identifier: MIT
#include "platform/dynamic_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/dialog.h"

namespace velk {

// Keeps each rule's control rectangle in client coordinates along with the current client size. A
// rule whose id names no control is dropped, and an earlier capture is cleared, so capturing again
// measures growth from the present layout.
void DynamicLayout::Capture(CDialog& dialog, std::span<const LayoutRule> rules)
{
    dialog_ = &dialog;
    CRect client;
    dialog.GetClientRect(&client);
    startCx_ = client.Width();
    startCy_ = client.Height();
    placed_.clear();
    for (const LayoutRule& rule : rules) {
        CWnd* control = dialog.GetDlgItem(rule.id);
        if (control == nullptr) continue;
        CRect r;
        control->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
        placed_.push_back({rule, r});
    }
}

void DynamicLayout::Apply(int cx, int cy)
{
    if (dialog_ == nullptr) return;
    // Growth is clamped at zero. Example: moveX 0.5 and a client that grew from 400 to 501 pixels
    // give dx 101 and an offset of lround(50.5) = 51.
    const int dx = std::max(0, cx - startCx_);
    const int dy = std::max(0, cy - startCy_);
    const auto part = [](double fraction, int growth) { return static_cast<int>(std::lround(fraction * growth)); };
    for (const Placed& p : placed_) {
        CWnd* control = dialog_->GetDlgItem(p.rule.id);
        if (control == nullptr) continue;
        CRect r = p.start;
        r.OffsetRect(part(p.rule.moveX, dx), part(p.rule.moveY, dy));
        r.right += part(p.rule.sizeX, dx);
        r.bottom += part(p.rule.sizeY, dy);
        control->MoveWindow(r);
    }
}

}  // namespace velk
