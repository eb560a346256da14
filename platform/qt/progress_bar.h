// SPDX-License-Identifier: MIT
// The progress bar (class "msctls_progress32"), drawn in the classic smooth style
// (PBS_SMOOTH): a one-pixel border and a flat fill, nothing else. A reading
// moves four bars twenty times a second, so a new position repaints only the
// strip between the old and the new end of the fill, and nothing at all when
// the fill ends on the same pixel; the bar paints every pixel of its
// rectangle, so nothing behind it is painted with it.
#pragma once

#include <QRect>
#include <QWidget>

#include <cstdint>

#include "platform/win_defs.h"
#include "platform/qt/window_widget.h"

namespace velk {

class ProgressBar : public QWidget, public WindowWidget {
public:
    // Vertical bars fill from the bottom up, horizontal ones from the left.
    ProgressBar(Qt::Orientation orientation, QWidget* parent);

    Qt::Orientation Orientation() const { return orientation_; }
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    int Position() const { return position_; }

    // The position stays within the range: a new range moves it to the
    // nearest end, and a position outside the range shows at the nearest end.
    void SetRange(int minimum, int maximum);
    void SetPosition(int position);

    // Where the fill is for the current position: inside the border, from the
    // bottom (vertical) or the left edge; empty at the minimum.
    QRect FillRect() const;

    // PBM_SETRANGE and PBM_SETPOS, each answering the previous range or position.
    LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FillLength(int position) const;  // pixels along the bar
    void Moved(int oldLength);

    Qt::Orientation orientation_;
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};

// From the template: PBS_VERTICAL chooses the direction; range 0 to 100, at 0.
QWidget* MakeProgressBar(std::uint32_t style, QWidget* parent);

}  // namespace velk
