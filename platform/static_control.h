// The static control (class "STATIC"): text, the program's icon, or an empty
// place for a picture the window paints itself.
#pragma once

#include <QRect>
#include <QWidget>

#include "platform/dialog_template.h"

namespace velk {

// `rect` becomes the control's rectangle (an icon static takes the icon's size).
QWidget* MakeStaticControl(const DialogItem& item, QWidget* parent, QRect& rect);

}  // namespace velk
