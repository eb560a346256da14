// SPDX-License-Identifier: MIT
#include "platform/system_menu.h"
#include "platform/qt/handles.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>

#include "platform/dialog.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/window_text.h"

namespace velk {

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text)
{
    QMenu* const menu = Menu(m_hMenu);
    if (menu == nullptr) return FALSE;
    if (flags == MF_SEPARATOR) {
        menu->addSeparator();
        return TRUE;
    }
    if (flags != MF_STRING || text == nullptr) return FALSE;
    QAction* action = menu->addAction(FromUtf8(text));
    action->setData(QVariant::fromValue(static_cast<qulonglong>(id)));
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT id, UINT check)
{
    QMenu* const menu = Menu(m_hMenu);
    if (menu == nullptr) return static_cast<UINT>(-1);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->data().toULongLong() != id) continue;
        const UINT previous = action->isChecked() ? MF_CHECKED : MF_UNCHECKED;
        action->setCheckable(true);
        action->setChecked((check & MF_CHECKED) != 0);
        return previous;
    }
    return static_cast<UINT>(-1);
}

QMenu* DialogWindow::MakeSystemMenu()
{
    if (systemMenu_ != nullptr) return systemMenu_;
    systemMenu_ = new QMenu(this);
    QAction* close = systemMenu_->addAction(QStringLiteral("閉じる(&C)\tAlt+F4"));
    close->setData(QVariant::fromValue(static_cast<qulonglong>(SC_CLOSE)));
    connect(systemMenu_, &QMenu::triggered, this,
            [this](QAction* action) { SendSysCommand(static_cast<UINT>(action->data().toULongLong())); });
    auto* open = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    open->setContext(Qt::WindowShortcut);
    connect(open, &QShortcut::activated, this, [this] {
        altOfOpeningChord_ = true;
        ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
    });
    systemMenu_->installEventFilter(this);
    return systemMenu_;
}

void DialogWindow::ShowSystemMenu(const QPoint& globalPos)
{
    // Not modal: the chosen entry arrives through QMenu::triggered once the
    // menu has closed, and the window's timers go on meanwhile.
    if (systemMenu_ != nullptr) systemMenu_->popup(globalPos);
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != systemMenu_) return QDialog::eventFilter(watched, event);
    // A menu closes on a press of Alt. With a screen reader on the
    // accessibility bus, Qt holds each key event back until the reader has
    // heard it, but matches Alt+Space on the Space press at once; the Alt
    // press of that very chord then reaches the menu after it opened and
    // would close it. Every Alt press before the chord's Alt release is that
    // one: the held-back events keep their order.
    switch (event->type()) {
    case QEvent::KeyPress:
        if (altOfOpeningChord_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) return true;
        break;
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) altOfOpeningChord_ = false;
        break;
    case QEvent::Hide:
        altOfOpeningChord_ = false;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // Only what no control took: the background, static texts, group boxes.
    if (systemMenu_ == nullptr) {
        event->ignore();
        return;
    }
    ShowSystemMenu(event->globalPos());
}

void DialogWindow::SendSysCommand(UINT id)
{
    Message msg = SysCommandMessage(id);
    owner_->SendWindowMessage(msg);
}

}  // namespace velk
