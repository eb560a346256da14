// SPDX-License-Identifier: MIT
#include "platform/qt/edit_control.h"

#include <QLineEdit>

namespace velk {

QWidget* MakeEditControl(const DialogItem& item, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setFrame((item.style & WS_BORDER) != 0);
    return edit;
}

}  // namespace velk
