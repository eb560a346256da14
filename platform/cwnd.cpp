// SPDX-License-Identifier: MIT
#include "platform/cwnd.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>

#include <algorithm>
#include <cstring>

#include "platform/dialog.h"
#include "platform/dialog_window.h"
#include "platform/window_text.h"
#include "platform/window_widget.h"

namespace velk {

namespace {

// The layer's own part of the widget behind a window; null for a plain Qt widget.
WindowWidget* OwnPart(QWidget* widget) { return dynamic_cast<WindowWidget*>(widget); }

}  // namespace

// Only forgets the widget: it is neither hidden nor deleted here, so whoever takes the returned
// pointer decides what becomes of it.
QWidget* CWnd::Detach()
{
    QWidget* w = m_hWnd;
    m_hWnd = nullptr;
    return w;
}

// The id is read from the widget's kIdProperty; an unattached object or a widget without that
// property gives 0.
int CWnd::GetDlgCtrlID() const
{
    if (m_hWnd == nullptr) return 0;
    const QVariant id = m_hWnd->property(kIdProperty);
    return id.isValid() ? id.toInt() : 0;
}

// The old state is read before setEnabled changes it. For example, EnableWindow(FALSE) on an
// enabled control answers FALSE, and a second call answers TRUE.
BOOL CWnd::EnableWindow(BOOL enable)
{
    if (m_hWnd == nullptr) return FALSE;
    const BOOL wasDisabled = m_hWnd->isEnabled() ? FALSE : TRUE;
    m_hWnd->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd != nullptr && m_hWnd->isEnabled() ? TRUE : FALSE; }

BOOL CWnd::IsWindowVisible() const { return m_hWnd != nullptr && m_hWnd->isVisible() ? TRUE : FALSE; }

// A null text is taken as "". The layer's own widgets may keep the text themselves, and their
// SetKeptText returning true ends the call. Otherwise the text goes to the place the widget's Qt
// class shows it, and any other widget keeps the bytes in kTextProperty, where GetWindowText reads
// them back.
void CWnd::SetWindowText(const char* text)
{
    if (m_hWnd == nullptr) return;
    const QByteArray bytes(text != nullptr ? text : "");
    if (WindowWidget* own = OwnPart(m_hWnd); own != nullptr && own->SetKeptText(bytes)) return;
    if (auto* edit = qobject_cast<QLineEdit*>(m_hWnd)) {
        edit->setText(QString::fromUtf8(bytes));
    } else if (auto* button = qobject_cast<QAbstractButton*>(m_hWnd)) {
        button->setText(QString::fromUtf8(bytes));
    } else if (auto* group = qobject_cast<QGroupBox*>(m_hWnd)) {
        group->setTitle(QString::fromUtf8(bytes));
    } else if (auto* combo = qobject_cast<QComboBox*>(m_hWnd)) {
        // a drop-down list's text is its selected entry; a drop-down's is its edit field
        if (combo->isEditable()) combo->setEditText(QString::fromUtf8(bytes));
    } else if (auto* dialog = qobject_cast<QDialog*>(m_hWnd)) {
        dialog->setWindowTitle(QString::fromUtf8(bytes));
    } else {
        m_hWnd->setProperty(kTextProperty, bytes);
    }
}

std::string CWnd::GetWindowText() const
{
    if (m_hWnd == nullptr) return {};
    QByteArray bytes;
    const WindowWidget* own = OwnPart(m_hWnd);
    // This is checked in the same order as SetWindowText, so a text a widget kept for itself is
    // what comes back. A drop-down list with no entry selected (index -1) answers "" rather than
    // whatever currentText holds.
    if (const QByteArray* kept = own != nullptr ? own->KeptText() : nullptr) bytes = *kept;
    else if (auto* edit = qobject_cast<QLineEdit*>(m_hWnd)) bytes = edit->text().toUtf8();
    else if (auto* button = qobject_cast<QAbstractButton*>(m_hWnd)) bytes = button->text().toUtf8();
    else if (auto* group = qobject_cast<QGroupBox*>(m_hWnd)) bytes = group->title().toUtf8();
    else if (auto* combo = qobject_cast<QComboBox*>(m_hWnd))
        bytes = combo->currentIndex() >= 0 || combo->isEditable() ? combo->currentText().toUtf8() : QByteArray();
    else if (auto* dialog = qobject_cast<QDialog*>(m_hWnd)) bytes = dialog->windowTitle().toUtf8();
    else bytes = m_hWnd->property(kTextProperty).toByteArray();
    // The string is built from the byte count, so a NUL byte inside the text does not cut it
    // short.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A null buffer or a maxCount of 0 or less copies nothing and answers 0, leaving the buffer
// untouched.
int CWnd::GetWindowText(char* buffer, int maxCount) const
{
    if (buffer == nullptr || maxCount <= 0) return 0;
    const std::string text = GetWindowText();
    // One byte is always left for the NUL. If the cut falls on a UTF-8 continuation byte
    // (10xxxxxx), n steps back to the lead byte. For example, "a" followed by a two-byte character
    // with maxCount 3 gives n = 2, which lands on a continuation byte, so n becomes 1 and only "a"
    // is copied.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    // never end inside a UTF-8 sequence
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Only the layer's own widgets take control messages. A plain Qt widget, or an unattached object
// (dynamic_cast of null is null), answers 0.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowWidget* own = OwnPart(m_hWnd);
    return own != nullptr ? own->OnControlMessage(message, wParam, lParam) : 0;
}

void CWnd::GetWindowRect(CRect* rect) const
{
    if (m_hWnd == nullptr || rect == nullptr) return;
    // A top-level window is measured by its frame; a control by its client area mapped to the
    // screen. right and bottom are left + width and top + height.
    const QRect r = m_hWnd->isWindow() ? m_hWnd->frameGeometry()
                                       : QRect(m_hWnd->mapToGlobal(QPoint(0, 0)), m_hWnd->size());
    *rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CWnd::ScreenToClient(CRect* rect) const
{
    if (m_hWnd == nullptr || rect == nullptr) return;
    // Only the top-left corner is mapped, and its offset moves all four edges, so the size is
    // kept. For example, with the client origin at screen (100, 50), the rect (110, 60, 130, 80)
    // becomes (10, 10, 30, 30).
    const QPoint topLeft = m_hWnd->mapFromGlobal(QPoint(rect->left, rect->top));
    const int dx = topLeft.x() - rect->left;
    const int dy = topLeft.y() - rect->top;
    *rect = {rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
}

void CWnd::GetClientRect(CRect* rect) const
{
    if (m_hWnd == nullptr || rect == nullptr) return;
    *rect = {0, 0, m_hWnd->width(), m_hWnd->height()};
}

// erase is ignored. A null rect repaints the whole widget.
void CWnd::InvalidateRect(const CRect* rect, BOOL /*erase*/)
{
    if (m_hWnd == nullptr) return;
    if (rect == nullptr) {
        m_hWnd->update();
        return;
    }
    const QRect asked(rect->left, rect->top, rect->Width(), rect->Height());
    // For the dialog's own window, the dialog's invalidate filter decides what is repainted: an
    // empty answer repaints nothing. Controls repaint the rectangle asked for.
    auto* window = dynamic_cast<DialogWindow*>(m_hWnd);
    if (window != nullptr) m_hWnd->update(window->Owner()->NarrowInvalidation(asked));
    else m_hWnd->update(asked);
}

void CWnd::SetFocus()
{
    if (m_hWnd != nullptr) m_hWnd->setFocus(Qt::OtherFocusReason);
}

void CWnd::SetToolTip(const std::string& text)
{
    if (m_hWnd != nullptr) m_hWnd->setToolTip(QString::fromStdString(text));
}

// window and its m_hWnd are dereferenced unchecked, so this must only be built on an attached
// window. The dialog window hands over its pending paint region; any other widget covers its whole
// rect.
CPaintDC::CPaintDC(CWnd* window) : painter_(window->m_hWnd)
{
    if (auto* dialog = dynamic_cast<DialogWindow*>(window->m_hWnd)) region_ = dialog->PaintRegion();
    else region_ = QRegion(window->m_hWnd->rect());
}

}  // namespace velk
