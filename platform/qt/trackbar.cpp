// SPDX-License-Identifier: MIT
#include "platform/qt/trackbar.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "platform/dialog.h"
#include "platform/qt/handles.h"

namespace velk {

// Each slider action Qt reports becomes one WM_HSCROLL through Send, whether it came from the
// mouse, from keyPressEvent's triggerAction or from the slider itself; mouseReleaseEvent and
// keyReleaseEvent add the messages that end the tracking.
Trackbar::Trackbar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::TicksBothSides);
    // With the default range 0 to 100, the tick interval is 100 (ticks only at the two ends) and
    // the page step is 20.
    SetTrackbarRange(0, 100);
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        UINT code = TB_THUMBTRACK;
        switch (action) {
        case SliderSingleStepAdd: code = TB_LINEDOWN; break;
        case SliderSingleStepSub: code = TB_LINEUP; break;
        case SliderPageStepAdd: code = TB_PAGEDOWN; break;
        case SliderPageStepSub: code = TB_PAGEUP; break;
        case SliderToMinimum: code = TB_TOP; break;
        case SliderToMaximum: code = TB_BOTTOM; break;
        // Only a drag sets this, so that the release sends TB_THUMBPOSITION just after the thumb
        // was dragged.
        case SliderMove: code = TB_THUMBTRACK; dragged_ = true; break;
        // Any other action (such as SliderNoAction) sends nothing.
        default: return;
        }
        // Only thumb tracking carries the position; the slider's position is
        // already the new one here (its value follows after).
        Send(WM_HSCROLL, code, code == TB_THUMBTRACK ? sliderPosition() : 0);
    });
}

void Trackbar::SetTrackbarRange(int minimum, int maximum)
{
    setRange(minimum, maximum);
    // Ticks only at both ends; the page is a fifth of the range, as the platform sets it.
    setTickInterval(std::max(1, maximum - minimum));
    // Kept at least 1: for a range of 0 to 3, 3 / 5 is 0, and page keys would otherwise not move
    // the thumb.
    setPageStep(std::max(1, (maximum - minimum) / 5));
    setSingleStep(1);
}

void Trackbar::Send(UINT message, UINT code, int position)
{
    // Until SetNotify is called, every message is dropped.
    if (notify_) notify_(message, code, position);
}

void Trackbar::mousePressEvent(QMouseEvent* event)
{
    // Cleared at each press, so a click on the groove that moves no thumb gives no
    // TB_THUMBPOSITION on release.
    dragged_ = false;
    QSlider::mousePressEvent(event);
}

void Trackbar::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    // Only the left button ends tracking; other buttons send nothing.
    if (event->button() != Qt::LeftButton) return;
    if (dragged_) Send(WM_HSCROLL, TB_THUMBPOSITION, sliderPosition());
    dragged_ = false;
    // Sent after TB_THUMBPOSITION and before NM_RELEASEDCAPTURE, whether or not the thumb was
    // dragged.
    Send(WM_HSCROLL, TB_ENDTRACK, 0);
    Send(WM_NOTIFY, NM_RELEASEDCAPTURE, 0);
}

void Trackbar::keyPressEvent(QKeyEvent* event)
{
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: action = SliderSingleStepSub; break;
    case Qt::Key_Right:
    case Qt::Key_Down: action = SliderSingleStepAdd; break;
    case Qt::Key_PageUp: action = SliderPageStepSub; break;
    case Qt::Key_PageDown: action = SliderPageStepAdd; break;
    case Qt::Key_Home: action = SliderToMinimum; break;
    case Qt::Key_End: action = SliderToMaximum; break;
    default: QSlider::keyPressEvent(event); return;
    }
    // Set so that the key's release sends TB_ENDTRACK; each auto-repeated press triggers one more
    // action and one more WM_HSCROLL.
    keyTracking_ = true;
    triggerAction(action);
    event->accept();
}

void Trackbar::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat releases are skipped, so a held key ends with a single TB_ENDTRACK.
    if (keyTracking_ && !event->isAutoRepeat()) {
        keyTracking_ = false;
        Send(WM_HSCROLL, TB_ENDTRACK, 0);
        event->accept();
        return;
    }
    QSlider::keyReleaseEvent(event);
}

QWidget* MakeTrackbar(CDialog& dialog, int id, QWidget* parent)
{
    auto* trackbar = new Trackbar(parent);
    // The lambda holds `dialog` by reference, so the dialog has to outlive every notification the
    // trackbar sends.
    trackbar->SetNotify([&dialog, id, trackbar](UINT message, UINT code, int position) {
        Message msg;
        msg.message = message;
        msg.code = code;
        msg.id = id;
        // The header lives on the stack only for the SendWindowMessage call that msg.header points
        // it to.
        NMHDR header;
        if (message == WM_HSCROLL) {
            msg.control = id;
            // The position is 0 for every code except TB_THUMBTRACK and TB_THUMBPOSITION.
            msg.wParam = static_cast<WPARAM>(position);
            // the builder registers a trackbar as a scroll bar
            msg.scrollBar = static_cast<CScrollBar*>(dialog.GetDlgItem(id));
        } else {
            header = {Handle(trackbar), static_cast<UINT_PTR>(id), code};
            msg.header = &header;
        }
        dialog.SendWindowMessage(msg);
    });
    return trackbar;
}

LRESULT Trackbar::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // sliderPosition rather than value, so a query during a drag sees where the thumb is now.
    case TBM_GETPOS: return sliderPosition();
    case TBM_SETPOS:
        setValue(static_cast<int>(lParam));  // moves no action: nothing is notified
        return 0;
    case TBM_SETRANGE:
        // Low word is the minimum and high word the maximum, both sign-extended: lParam 0x00C8FFF6
        // gives -10 to 200.
        SetTrackbarRange(LOWORD_SIGNED(lParam), HIWORD_SIGNED(lParam));
        // A nonzero wParam asks for a redraw.
        if (wParam != 0) update();
        return 0;
    default: return 0;
    }
}

}  // namespace velk
