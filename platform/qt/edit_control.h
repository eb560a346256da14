// SPDX-License-Identifier: MIT
// The single-line edit box (class "EDIT").
#pragma once

#include <QWidget>

#include "platform/dialog_template.h"

namespace velk {

QWidget* MakeEditControl(const DialogItem& item, QWidget* parent);

}  // namespace velk
