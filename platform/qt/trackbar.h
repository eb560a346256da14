// SPDX-License-Identifier: MIT
// The trackbar (class "msctls_trackbar32"), horizontal.
#pragma once

#include <QSlider>

#include <functional>

#include "platform/win_defs.h"
#include "platform/qt/window_widget.h"

namespace velk {

class CDialog;

// Every scroll action is one WM_HSCROLL with its scroll code; releasing the
// mouse ends the tracking (TB_THUMBPOSITION after a drag, then TB_ENDTRACK)
// and sends NM_RELEASEDCAPTURE. Keys as on the platform: left/up and page up
// decrease, right/down and page down increase.
class Trackbar : public QSlider, public WindowWidget {
public:
    using Notify = std::function<void(UINT message, UINT code, int position)>;
    explicit Trackbar(QWidget* parent);
    void SetNotify(Notify notify) { notify_ = std::move(notify); }
    void SetTrackbarRange(int minimum, int maximum);
    // TBM_GETPOS, TBM_SETPOS and TBM_SETRANGE.
    LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void Send(UINT message, UINT code, int position);
    Notify notify_;
    bool dragged_ = false;
    bool keyTracking_ = false;
};

// From the template: its scroll actions reach `dialog` as WM_HSCROLL (the
// trackbar as the scroll bar) and WM_NOTIFY from control `id`.
QWidget* MakeTrackbar(CDialog& dialog, int id, QWidget* parent);

}  // namespace velk
