// SPDX-License-Identifier: MIT
// The Qt window of a CDialog: its events become messages to the dialog.
#pragma once

#include <QDialog>
#include <QMenu>
#include <QRegion>

#include <optional>

#include "platform/win_defs.h"
#include "platform/qt/window_widget.h"

namespace velk {

class CDialog;

// F1 sends the Help command to the application's main window.
class DialogWindow : public QDialog, public WindowWidget {
public:
    DialogWindow(CDialog* owner, QWidget* parent);
    CDialog* Owner() const { return owner_; }

    void reject() override;  // Esc: the cancel command
    void accept() override;  // not used by Qt here; the OK command for completeness

    // The window menu (see CMenu, system_menu.cpp): made here, with its Close
    // entry, and opened by Alt+Space and a right click on the background. Null
    // until made.
    QMenu* MakeSystemMenu();
    QMenu* SystemMenu() const { return systemMenu_; }
    void ShowSystemMenu(const QPoint& globalPos);

    // A message sent to the dialog's own window goes through its message map.
    LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // While WM_PAINT runs: the region that the paint covers.
    const QRegion* PaintRegion() const override { return &paintRegion_; }

    // The size WM_SIZE has told, from which on changes are told.
    void SizeTold(UINT type, QSize size)
    {
        sizeType_ = type;
        size_ = size;
    }
    // The normal geometry of a window that is minimised or maximised is kept
    // until it is restored (false); a normal window takes it at once (true).
    bool SetNormalGeometry(const QRect& geometry);
    QRect NormalGeometry() const;
    void TellSize() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // close box, Alt+F4: WM_SYSCOMMAND SC_CLOSE
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SendSysCommand(UINT id);
    void SendHelpCommand();

    CDialog* owner_;
    QMenu* systemMenu_ = nullptr;
    // Opened by Alt+Space and Alt not yet released (see eventFilter).
    bool altOfOpeningChord_ = false;
    QRegion paintRegion_;
    UINT sizeType_ = SIZE_RESTORED;
    QSize size_;
    std::optional<QRect> pendingNormal_;
};

}  // namespace velk
