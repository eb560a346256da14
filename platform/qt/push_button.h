// SPDX-License-Identifier: MIT
// Push buttons (class "BUTTON"): the plain and the default button, and the
// check box drawn as a push button.
#pragma once

#include <QWidget>

#include "platform/dialog_template.h"

namespace velk {

class CDialog;

// A click reaches `dialog` as BN_CLICKED from the item's id.
QWidget* MakePushButton(CDialog& dialog, const DialogItem& item, QWidget* parent);

}  // namespace velk
