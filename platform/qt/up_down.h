// SPDX-License-Identifier: MIT
// The up-down control (class "msctls_updown32") with an automatic buddy.
#pragma once

#include <QLineEdit>
#include <QRect>
#include <QToolButton>
#include <QWidget>

#include "platform/dialog_template.h"
#include "platform/win_defs.h"
#include "platform/qt/window_widget.h"

namespace velk {

// The arrows (and the up and down keys in the buddy) step the buddy's integer
// within the range and write it back as a plain integer. Text typed into the
// buddy is never limited. It stays a standard widget underneath, so
// accessibility and the tests' clicks and keys work on it as on any other.
class UpDownControl : public QWidget, public WindowWidget {
public:
    explicit UpDownControl(QWidget* parent);

    void SetBuddy(QLineEdit* buddy);
    QLineEdit* Buddy() const { return buddy_; }
    QToolButton* UpArrow() const { return up_; }
    QToolButton* DownArrow() const { return down_; }

    // UDM_SETRANGE: lParam packs the upper limit in the low word and the lower
    // limit in the high word, both 16-bit two's complement. "Up" moves towards
    // the upper limit, whichever of the two is larger.
    void SetRange(int lower, int upper);
    int Lower() const { return lower_; }
    int Upper() const { return upper_; }
    int Position() const { return pos_; }

    // One step up (+1) or down (-1).
    void Step(int direction);

    // UDM_SETRANGE.
    LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* buddy_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
    int lower_ = 100;  // the platform's range before UDM_SETRANGE: 100 down to 0
    int upper_ = 0;
    int pos_ = 0;
};

// From the template: the buddy is the control just before it (`previous`);
// aligned right, the up-down takes the right end of the buddy, which gets
// narrower. `rect` becomes the control's rectangle.
QWidget* MakeUpDown(QWidget* parent, QWidget* previous, QRect& rect);

}  // namespace velk
