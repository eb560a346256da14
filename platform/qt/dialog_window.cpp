// SPDX-License-Identifier: MIT
#include "platform/qt/dialog_window.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QShortcut>

#include "platform/application.h"
#include "platform/dialog.h"

namespace velk {

DialogWindow::DialogWindow(CDialog* owner, QWidget* parent) : QDialog(parent), owner_(owner)
{
    // F1 works anywhere inside this window, not only on the focused control.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { SendHelpCommand(); });
}

LRESULT DialogWindow::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    Message msg;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // wParam also serves as the message's id, as for a command.
    msg.id = static_cast<int>(static_cast<std::intptr_t>(wParam));
    return owner_->SendWindowMessage(msg);
}

void DialogWindow::SendHelpCommand()
{
    // Whichever dialog has the focus, the Help command goes to the
    // application's main window (to this one when there is none).
    CDialog* target = owner_;
    // The main window is used only when it is a CDialog whose window exists.
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd != nullptr)
        if (auto* main = dynamic_cast<CDialog*>(app->m_pMainWnd); main != nullptr && main->m_hWnd != nullptr)
            target = main;
    Message msg = CommandMessage(ID_HELP, 0);
    target->SendWindowMessage(msg);
}

void DialogWindow::reject()
{
    Message msg = CommandMessage(IDCANCEL);
    owner_->SendWindowMessage(msg);
}

void DialogWindow::accept()
{
    Message msg = CommandMessage(IDOK);
    owner_->SendWindowMessage(msg);
}

void DialogWindow::paintEvent(QPaintEvent* event)
{
    // The region is kept so a CPaintDC made during WM_PAINT paints just that region. The base
    // paintEvent is not called; all painting belongs to the owner.
    paintRegion_ = event->region();
    Message msg;
    msg.message = WM_PAINT;
    owner_->SendWindowMessage(msg);
}

void DialogWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    TellSize();
}

void DialogWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // A geometry held back while the window was minimised or maximised is applied once the window
    // returns to the normal state.
    if (pendingNormal_ && (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) == 0) {
        setGeometry(*pendingNormal_);
        pendingNormal_.reset();
    }
    TellSize();
}

void DialogWindow::TellSize()
{
    // As the system tells it: the kind and the client area's size, once per
    // change (Qt also resizes a window when it is first shown).
    const Qt::WindowStates state = windowState();
    const UINT type = (state & Qt::WindowMinimized) != 0   ? SIZE_MINIMIZED
                      : (state & Qt::WindowMaximized) != 0 ? SIZE_MAXIMIZED
                                                           : SIZE_RESTORED;
    // A minimised window reports a size of 0x0.
    const QSize now = type == SIZE_MINIMIZED ? QSize(0, 0) : size();
    // A resize that repeats the last size told, such as Qt's resize when the window is first
    // shown, sends no second WM_SIZE.
    if (type == sizeType_ && now == size_) return;
    SizeTold(type, now);
    Message msg = SizeMessage(type, now.width(), now.height());
    owner_->SendWindowMessage(msg);
}

QRect DialogWindow::NormalGeometry() const
{
    if (pendingNormal_) return *pendingNormal_;
    return (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) != 0 ? normalGeometry() : geometry();
}

bool DialogWindow::SetNormalGeometry(const QRect& geometry)
{
    // A normal window answers true, and the caller then sets the geometry itself.
    if ((windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) == 0) return true;
    pendingNormal_ = geometry;
    return false;
}

void DialogWindow::timerEvent(QTimerEvent* event) { owner_->TimerFired(event->timerId()); }

void DialogWindow::closeEvent(QCloseEvent* event)
{
    // The window ends, if at all, through the cancel command and EndDialog.
    event->ignore();
    // The close is ignored so Qt does not close the window; the dialog decides through its
    // SC_CLOSE handling.
    Message msg = SysCommandMessage(SC_CLOSE);
    owner_->SendWindowMessage(msg);
}

}  // namespace velk
