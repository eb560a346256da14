// SPDX-License-Identifier: MIT
// Window timers of a dialog, on Qt's timers of its window.
#include <algorithm>

#include "platform/dialog.h"
#include "platform/qt/dialog_window.h"

namespace velk {

UINT_PTR CDialog::SetTimer(UINT_PTR id, UINT elapseMs)
{
    if (!window_) return 0;
    // Setting an id that is already running replaces its old timer.
    KillTimer(id);
    // startTimer takes an int, so a larger delay is clamped: 0xFFFFFFFF becomes 0x7FFFFFFF.
    const int qtId = window_->startTimer(static_cast<int>(std::min<UINT>(elapseMs, 0x7FFFFFFF)), Qt::PreciseTimer);
    // Qt returns 0 when it cannot start a timer; the id is then not recorded.
    if (qtId == 0) return 0;
    timers_[id] = qtId;
    return id;
}

BOOL CDialog::KillTimer(UINT_PTR id)
{
    const auto it = timers_.find(id);
    if (it == timers_.end()) return FALSE;
    if (window_) window_->killTimer(it->second);
    timers_.erase(it);
    return TRUE;
}

void CDialog::TimerFired(int nativeTimerId)
{
    // The Qt id is looked up among the running timers. A Qt id that matches none of them sends
    // nothing.
    for (const auto& [id, qtId] : timers_) {
        if (qtId != nativeTimerId) continue;
        Message msg;
        msg.message = WM_TIMER;
        msg.wParam = id;
        msg.id = static_cast<int>(id);
        SendWindowMessage(msg);
        return;
    }
}

}  // namespace velk
