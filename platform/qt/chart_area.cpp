// SPDX-License-Identifier: MIT
#include "platform/qt/chart_area.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <optional>

#include "platform/dialog.h"

namespace velk {

namespace {

// The modifiers of the input event being delivered, for GetKeyState: the
// state the event was made with, not whatever the keyboard has come to since.
std::optional<Qt::KeyboardModifiers> deliveredModifiers;

class Delivering {
public:
    explicit Delivering(Qt::KeyboardModifiers modifiers) : previous_(deliveredModifiers)
    {
        deliveredModifiers = modifiers;
    }
    ~Delivering() { deliveredModifiers = previous_; }
    Delivering(const Delivering&) = delete;
    Delivering& operator=(const Delivering&) = delete;

private:
    std::optional<Qt::KeyboardModifiers> previous_;
};

UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

CPoint PointOf(const QPointF& p)
{
    const QPoint at = p.toPoint();
    return {at.x(), at.y()};
}

}  // namespace

short GetKeyState(int virtualKey)
{
    const Qt::KeyboardModifiers now = deliveredModifiers.value_or(QGuiApplication::keyboardModifiers());
    Qt::KeyboardModifier modifier = Qt::NoModifier;
    switch (virtualKey) {
    case VK_SHIFT: modifier = Qt::ShiftModifier; break;
    case VK_CONTROL: modifier = Qt::ControlModifier; break;
    case VK_MENU: modifier = Qt::AltModifier; break;
    default: return 0;
    }
    return (now & modifier) ? static_cast<short>(-0x8000) : static_cast<short>(0);
}

int VirtualKeyOf(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

ChartArea::ChartArea(CDialog& dialog, int id, QWidget* parent, QSize size)
    : QWidget(parent), dialog_(dialog), id_(id), size_(size)
{
    setMouseTracking(true);  // moves without a button reach the dialog too
    // The dialog paints all of it: nothing behind it is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool ChartArea::Send(Message msg) { return dialog_.SendControlMessage(msg); }

void ChartArea::paintEvent(QPaintEvent* event)
{
    paintRegion_ = event->region();
    painting_ = true;
    const bool painted = Send(PlainMessage(WM_PAINT, id_));
    painting_ = false;
    if (!painted) QPainter(this).fillRect(event->rect(), palette().window());
}

void ChartArea::resizeEvent(QResizeEvent* /*event*/) { TellSize(); }

void ChartArea::TellSize()
{
    // Qt tells a widget its first size when it is first shown; the dialog
    // hears of changes only, as from the system's controls.
    if (size() == size_) return;
    size_ = size();
    Send(SizeMessage(SIZE_RESTORED, size_.width(), size_.height(), id_));
}

void ChartArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Qt holds the mouse for the widget until the release (the system's
    // SetCapture), so a drag past the edge still comes here.
    const Delivering modifiers(event->modifiers());
    Send(MouseMessage(WM_LBUTTONDOWN, MouseFlags(event->buttons(), event->modifiers()), PointOf(event->position()), id_));
}

void ChartArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const Delivering modifiers(event->modifiers());
    Send(MouseMessage(WM_LBUTTONUP, MouseFlags(event->buttons(), event->modifiers()), PointOf(event->position()), id_));
}

void ChartArea::mouseMoveEvent(QMouseEvent* event)
{
    const Delivering modifiers(event->modifiers());
    Send(MouseMessage(WM_MOUSEMOVE, MouseFlags(event->buttons(), event->modifiers()), PointOf(event->position()), id_));
}

void ChartArea::leaveEvent(QEvent* /*event*/) { Send(PlainMessage(WM_MOUSELEAVE, id_)); }

void ChartArea::wheelEvent(QWheelEvent* event)
{
    // Qt's angle is in eighths of a degree, 120 a notch, as the system's delta.
    const int delta = event->angleDelta().y();
    if (delta == 0) return event->ignore();
    const Delivering modifiers(event->modifiers());
    Message msg = WheelMessage(MouseFlags(event->buttons(), event->modifiers()), delta, PointOf(event->position()), id_);
    // Not taken (no handler, or it answered FALSE): on to the window.
    if (!dialog_.SendControlMessage(msg) || msg.result == 0) event->ignore();
}

void ChartArea::keyPressEvent(QKeyEvent* event)
{
    // Tab, Enter and keys with Alt (mnemonics) are the dialog's, as the
    // system's dialog manager keeps them from its controls.
    const int key = (event->modifiers() & Qt::AltModifier) ? 0 : VirtualKeyOf(event->key());
    if (key == 0) return event->ignore();
    const Delivering modifiers(event->modifiers());
    Message msg = KeyDownMessage(static_cast<UINT>(key), 1, event->isAutoRepeat() ? KF_REPEAT : 0, id_);
    if (!dialog_.SendControlKey(msg)) event->ignore();  // Escape: on to the dialog's Cancel
}

void ChartArea::focusInEvent(QFocusEvent* /*event*/) { Send(PlainMessage(WM_SETFOCUS, id_)); }

void ChartArea::focusOutEvent(QFocusEvent* /*event*/) { Send(PlainMessage(WM_KILLFOCUS, id_)); }

}  // namespace velk
