// SPDX-License-Identifier: MIT
#include "platform/cwnd.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QScreen>

#include <algorithm>
#include <cstring>

#include "platform/dialog.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/handles.h"
#include "platform/qt/window_text.h"
#include "platform/qt/window_widget.h"

namespace velk {

namespace {

// The layer's own part of the widget behind a window; null for a plain Qt widget.
WindowWidget* OwnPart(QWidget* widget) { return dynamic_cast<WindowWidget*>(widget); }

// A window the user cannot resize has a fixed size on Qt, which the program
// still changes, as it may the system's.
void KeepFixedSize(QWidget& window, const QSize& size)
{
    // Qt holds a widget between its minimum and maximum size, so a window whose two bounds are
    // equal would not take a new size from setGeometry alone; moving both bounds to the new size
    // lets the size change and keeps it fixed.
    if (window.minimumSize() == window.maximumSize()) window.setFixedSize(size);
}

}  // namespace

int CWnd::GetDlgCtrlID() const
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr) return 0;
    // The control id is kept as a property on the widget. A widget without one answers 0, the same
    // as a null handle.
    const QVariant id = w->property(kIdProperty);
    return id.isValid() ? id.toInt() : 0;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr) return FALSE;
    // The result is the previous state, nonzero when the window was disabled before, and not
    // whether the call succeeded.
    const BOOL wasDisabled = w->isEnabled() ? FALSE : TRUE;
    w->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd != nullptr && Widget(m_hWnd)->isEnabled() ? TRUE : FALSE; }

BOOL CWnd::IsWindowVisible() const { return m_hWnd != nullptr && Widget(m_hWnd)->isVisible() ? TRUE : FALSE; }

void CWnd::SetWindowText(const char* text)
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr) return;
    const QByteArray bytes(text != nullptr ? text : "");
    // A widget of the layer that keeps its own text takes it first. When SetKeptText declines, the
    // text falls through to the Qt kinds below.
    if (WindowWidget* own = OwnPart(w); own != nullptr && own->SetKeptText(bytes)) return;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(QString::fromUtf8(bytes));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(QString::fromUtf8(bytes));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(QString::fromUtf8(bytes));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // a drop-down list's text is its selected entry; a drop-down's is its edit field
        if (combo->isEditable()) combo->setEditText(QString::fromUtf8(bytes));
    } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
        dialog->setWindowTitle(QString::fromUtf8(bytes));
    } else {
        // Any other widget keeps the bytes as a property, which GetWindowText reads back the same
        // way.
        w->setProperty(kTextProperty, bytes);
    }
}

std::string CWnd::GetWindowText() const
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr) return {};
    QByteArray bytes;
    const WindowWidget* own = OwnPart(w);
    // The order mirrors SetWindowText: kept text first, then by Qt class. A drop-down list with no
    // selection (index -1) answers empty.
    if (const QByteArray* kept = own != nullptr ? own->KeptText() : nullptr) bytes = *kept;
    else if (auto* edit = qobject_cast<QLineEdit*>(w)) bytes = edit->text().toUtf8();
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) bytes = button->text().toUtf8();
    else if (auto* group = qobject_cast<QGroupBox*>(w)) bytes = group->title().toUtf8();
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        bytes = combo->currentIndex() >= 0 || combo->isEditable() ? combo->currentText().toUtf8() : QByteArray();
    else if (auto* dialog = qobject_cast<QDialog*>(w)) bytes = dialog->windowTitle().toUtf8();
    else bytes = w->property(kTextProperty).toByteArray();
    // The explicit size keeps any embedded zero bytes in the result.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    QWidget* const w = Widget(m_hWnd);
    // A widget of the layer answers every message itself. For a plain Qt widget only a checkable
    // button answers, and every other message returns 0.
    if (WindowWidget* own = OwnPart(w)) return own->OnControlMessage(message, wParam, lParam);
    // Buttons are Qt's own: their check as the system's buttons answer it,
    // set without a click notification.
    if (auto* button = qobject_cast<QAbstractButton*>(w); button != nullptr && button->isCheckable()) {
        if (message == BM_GETCHECK) return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        // Any value other than BST_CHECKED, BST_INDETERMINATE included, unchecks the button.
        if (message == BM_SETCHECK) button->setChecked(wParam == BST_CHECKED);
    }
    return 0;
}

void CWnd::GetWindowRect(CRect* rect) const
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr || rect == nullptr) return;
    // A top-level window measures its frame, while a child measures its own area mapped to the
    // screen. Right and bottom are exclusive: a child at screen (10,20) of size 100x50 gives
    // {10,20,110,70}.
    const QRect r = w->isWindow() ? w->frameGeometry()
                                       : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    *rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CWnd::ScreenToClient(CRect* rect) const
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr || rect == nullptr) return;
    // Only the top-left corner is mapped, and the same offset then moves all four edges, so the
    // size stays. With the client origin at screen (200,100), a rect from (250,130) gives an
    // offset of (-200,-100) and starts at (50,30).
    const QPoint topLeft = w->mapFromGlobal(QPoint(rect->left, rect->top));
    const int dx = topLeft.x() - rect->left;
    const int dy = topLeft.y() - rect->top;
    *rect = {rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
}

void CWnd::GetClientRect(CRect* rect) const
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr || rect == nullptr) return;
    // As the system has it: a control's client area lies inside its border
    // and beside its scroll bars, so that columns sized to it leave the
    // horizontal bar away.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w)) {
        QRect inside = area->contentsRect();
        // Worked example: 200x100 of contents with a 16-pixel vertical bar showing leave 184x100.
        // The std::max below keeps a tiny widget from reporting a negative size.
        if (area->verticalScrollBar()->isVisible()) inside.setRight(inside.right() - area->verticalScrollBar()->width());
        if (area->horizontalScrollBar()->isVisible())
            inside.setBottom(inside.bottom() - area->horizontalScrollBar()->height());
        *rect = {0, 0, std::max(0, inside.width()), std::max(0, inside.height())};
        return;
    }
    *rect = {0, 0, w->width(), w->height()};
}

BOOL CWnd::ShowWindow(int cmdShow)
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr) return FALSE;
    const BOOL wasVisible = w->isVisible() ? TRUE : FALSE;
    // A child is only shown or hidden: every command other than SW_HIDE shows it, and none
    // activates it.
    if (!w->isWindow()) {
        w->setVisible(cmdShow != SW_HIDE);
        return wasVisible;
    }
    bool activate = true;
    switch (cmdShow) {
    // Hiding and minimising return at once, so neither one raises or activates the window.
    case SW_HIDE: w->hide(); return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: w->showMinimized(); return wasVisible;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: w->showNormal(); break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        activate = false;
        // The attribute is set only around this show, so later shows activate the window again.
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    default: w->show(); break;
    }
    // Every other showing command brings the window to the front and activates it.
    if (activate) {
        w->raise();
        w->activateWindow();
    }
    return wasVisible;
}

BOOL CWnd::SetForegroundWindow()
{
    QWidget* const w = Widget(m_hWnd);
    // A hidden window fails. Otherwise the top-level window that holds the widget is raised, not
    // the widget itself.
    if (w == nullptr || !w->isVisible()) return FALSE;
    w->window()->raise();
    w->window()->activateWindow();
    return TRUE;
}

void CWnd::MoveWindow(const CRect& rect, BOOL /*repaint*/)
{
    // Qt repaints what a move uncovers in any case.
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr) return;
    // A child is placed directly in its parent's coordinates.
    if (!w->isWindow()) {
        w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    } else {
        // Qt places a window by its client area: the frame's share comes off.
        const QRect frame = w->frameGeometry();
        const QRect client = w->geometry();
        // Worked example: frame at (100,100) of size 816x639 and client at (108,131) of size
        // 800x600; the rect {100,100,916,739} becomes client geometry (108,131) of size 800x600.
        const QRect r(rect.left + (client.left() - frame.left()), rect.top + (client.top() - frame.top()),
                      rect.Width() - (frame.width() - client.width()), rect.Height() - (frame.height() - client.height()));
        KeepFixedSize(*w, r.size());
        w->setGeometry(r);
    }
    // TellSize reports only a change, so a size already told from resizeEvent is not told twice.
    if (WindowWidget* own = OwnPart(w)) own->TellSize();
}

BOOL CWnd::GetNormalRect(CRect* rect) const
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr || rect == nullptr || !w->isWindow()) return FALSE;
    const auto* dialog = dynamic_cast<const DialogWindow*>(w);
    // A DialogWindow answers a geometry it is still holding back. Other windows use Qt's normal
    // geometry while minimised or maximised. Either way the rect is the client area, unlike
    // GetWindowRect's frame.
    const QRect r = dialog != nullptr ? dialog->NormalGeometry()
                    : (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) != 0 ? w->normalGeometry()
                                                                                              : w->geometry();
    *rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

BOOL CWnd::SetNormalRect(const CRect& rect)
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr || !w->isWindow() || rect.IsRectEmpty()) return FALSE;
    const QRect r(rect.left, rect.top, rect.Width(), rect.Height());
    auto* dialog = dynamic_cast<DialogWindow*>(w);
    // A minimised or maximised dialog keeps the rect until it is restored, and the call still
    // reports success. An empty rect is refused above.
    if (dialog != nullptr && !dialog->SetNormalGeometry(r)) return TRUE;
    KeepFixedSize(*w, r.size());
    w->setGeometry(r);
    if (dialog != nullptr) dialog->TellSize();
    return TRUE;
}

void CWnd::SetAccessibleDescription(const std::string& text)
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr) return;
    const QString description = QString::fromStdString(text);
    // An unchanged description sends no event, and the event goes out only while an accessibility
    // client is active.
    if (w->accessibleDescription() == description) return;
    w->setAccessibleDescription(description);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(w, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

BOOL IsRectOnScreen(const CRect& rect)
{
    std::vector<CRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Each screen's available area leaves out what the desktop reserves, such as panels.
        const QRect a = screen->availableGeometry();
        areas.push_back({a.left(), a.top(), a.left() + a.width(), a.top() + a.height()});
    }
    return IsRectOnWorkAreas(rect, areas);
}

void CWnd::InvalidateRect(const CRect* rect, BOOL /*erase*/)
{
    QWidget* const w = Widget(m_hWnd);
    if (w == nullptr) return;
    // A null rect repaints the whole widget.
    if (rect == nullptr) {
        w->update();
        return;
    }
    const QRect asked(rect->left, rect->top, rect->Width(), rect->Height());
    auto* window = dynamic_cast<DialogWindow*>(w);
    if (window == nullptr) {
        w->update(asked);
        return;
    }
    QRegion narrowed;
    // The dialog's owner turns the asked rect into a list of rects, and their union is repainted.
    // An empty list repaints nothing.
    for (const CRect& r : window->Owner()->NarrowInvalidation(*rect)) narrowed += QRect(r.left, r.top, r.Width(), r.Height());
    w->update(narrowed);
}

void CWnd::SetFocus()
{
    if (m_hWnd != nullptr) Widget(m_hWnd)->setFocus(Qt::OtherFocusReason);
}

BOOL CWnd::HasFocus() const
{
    QWidget* const w = Widget(m_hWnd);
    // The widget is compared with its window's focus widget, so the answer is true even while that
    // window is not the active one.
    return w != nullptr && w->window()->focusWidget() == w;
}

void CWnd::SetToolTip(const std::string& text)
{
    if (m_hWnd != nullptr) Widget(m_hWnd)->setToolTip(QString::fromStdString(text));
}

void CWnd::SetTextColor(std::uint32_t colour)
{
    QWidget* w = Widget(m_hWnd);
    if (w == nullptr) return;
    QPalette palette = w->palette();
    // The top byte is forced to 0xFF so the colour is opaque, and QColor::fromRgb reads the low 24
    // bits as 0xRRGGBB. Both roles are set so that labels and buttons alike take the colour.
    palette.setColor(QPalette::WindowText, QColor::fromRgb(colour | 0xFF000000u));
    palette.setColor(QPalette::ButtonText, QColor::fromRgb(colour | 0xFF000000u));
    w->setPalette(palette);
}

int CButton::GetCheck() const
{
    const auto* button = qobject_cast<const QAbstractButton*>(Widget(m_hWnd));
    // A control that is not a button answers unchecked, and there is no indeterminate answer.
    return button != nullptr && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int check)
{
    if (auto* button = qobject_cast<QAbstractButton*>(Widget(m_hWnd))) button->setChecked(check == BST_CHECKED);
}

struct CPaintDC::Native {
    // The painter begins painting on the widget when it is constructed and ends when it is
    // destroyed, so a CPaintDC belongs inside a paint event.
    explicit Native(QWidget* widget) : painter(widget) {}
    QPainter painter;
};

CPaintDC::CPaintDC(CWnd* window) : native_(std::make_unique<Native>(Widget(*window)))
{
    QWidget* const w = Widget(*window);
    const WindowWidget* own = OwnPart(w);
    const QRegion* painting = own != nullptr ? own->PaintRegion() : nullptr;
    // The rects to paint come from the widget's current paint region when it has one, for example
    // DialogWindow's last paint event; otherwise they cover the whole widget.
    const QRegion region = painting != nullptr ? *painting : QRegion(w->rect());
    rects_.reserve(static_cast<std::size_t>(region.rectCount()));
    for (const QRect& r : region) rects_.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
}

CPaintDC::~CPaintDC() = default;

void CPaintDC::DrawBitmap(int x, int y, const Bitmap& picture, const CRect& part)
{
    // `part` is the source rect within the picture. It is drawn unscaled with its top-left corner
    // at (x,y).
    native_->painter.drawImage(QPoint(x, y), ImageOf(picture),
                               QRect(part.left, part.top, part.Width(), part.Height()));
}

void CPaintDC::DrawSurface(int x, int y, const Surface& surface, const CRect& part)
{
    native_->painter.drawImage(QPoint(x, y), ImageOf(surface), QRect(part.left, part.top, part.Width(), part.Height()));
}

}  // namespace velk
