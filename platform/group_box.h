// The group box (class "BUTTON", BS_GROUPBOX): a captioned frame around
// other controls.
#pragma once

#include <QWidget>

#include "platform/dialog_template.h"

namespace velk {

QWidget* MakeGroupBox(const DialogItem& item, QWidget* parent);

}  // namespace velk
