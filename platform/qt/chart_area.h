// SPDX-License-Identifier: MIT
// The chart area (ControlClass::ChartArea): a focusable place that its dialog
// paints, and whose mouse, wheel, keys, focus and size reach the dialog's
// message map under the control's id.
#pragma once

#include <QSize>
#include <QWidget>

#include "platform/message_map.h"
#include "platform/qt/window_widget.h"

namespace velk {

class CDialog;

class ChartArea : public QWidget, public WindowWidget {
public:
    ChartArea(CDialog& dialog, int id, QWidget* parent, QSize size);

    const QRegion* PaintRegion() const override { return painting_ ? &paintRegion_ : nullptr; }
    void TellSize() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool Send(Message msg);

    CDialog& dialog_;
    int id_;
    QSize size_;  // as WM_SIZE last told it
    bool painting_ = false;
    QRegion paintRegion_;
};

// The virtual-key code of a Qt key; 0 for one without.
int VirtualKeyOf(int qtKey);

}  // namespace velk
