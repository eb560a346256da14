// SPDX-License-Identifier: MIT
// The static control (class "STATIC"): text, the program's icon, or an empty
// place for a picture the window paints itself.
#pragma once

#include <QByteArray>
#include <QLabel>
#include <QRect>
#include <QWidget>

#include <vector>

#include "platform/dialog_template.h"
#include "platform/qt/window_widget.h"

namespace velk {

// A static keeps its text as the program gave it: the label shows it with
// mnemonics and tabs resolved. A plain member, so that a reading setting
// eight texts looks each one up at no cost.
class StaticText : public QLabel, public WindowWidget {
public:
    using QLabel::QLabel;
    QByteArray windowText;

    bool SetKeptText(const QByteArray& text) override;
    const QByteArray* KeptText() const override { return &windowText; }
};

// `rect` becomes the control's rectangle (an icon static takes the icon's size).
QWidget* MakeStaticControl(const DialogItem& item, QWidget* parent, QRect& rect);

// Once the window's controls stand where they stay (`widgets` in template
// order, the first on top): a text static paints its own background where
// what shows through it is one plain colour (the window's, or the inside of a
// group box under it), so a new text repaints the static alone and nothing
// behind it. Its size is fixed, so a new text asks for no new layout either.
void SettleStatics(QWidget* window, const std::vector<QWidget*>& widgets, const DialogTemplate& t);

}  // namespace velk
