// SPDX-License-Identifier: MIT
// The group box (class "BUTTON", BS_GROUPBOX): a captioned frame around
// other controls.
#pragma once

#include <QGroupBox>
#include <QRect>

#include "platform/dialog_template.h"

namespace velk {

// Drawn as the classic control draws it: an etched frame whose top edge runs
// through the middle of the caption, the caption at the top of the rectangle
// (nothing inside is shifted down). It only frames: the pointer passes
// through it to what lies below, and the builder puts it behind the controls.
class GroupBox : public QGroupBox {
public:
    GroupBox(const QString& caption, QWidget* parent);

    // The frame's top edge, in the box's coordinates: the caption's middle.
    int FrameTop() const;
    // The inside below the caption, where nothing of the box is drawn: a
    // paint that lies wholly there draws nothing (tests ask for it).
    QRect PlainInside() const;
    // Where the caption starts horizontally.
    static constexpr int kCaptionLeft = 9;

protected:
    void paintEvent(QPaintEvent* event) override;
};

QWidget* MakeGroupBox(const DialogItem& item, QWidget* parent);

}  // namespace velk
