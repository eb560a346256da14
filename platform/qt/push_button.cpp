// SPDX-License-Identifier: MIT
#include "platform/qt/push_button.h"

#include <QCheckBox>
#include <QPushButton>

#include "platform/dialog.h"
#include "platform/qt/window_text.h"

namespace velk {

QWidget* MakePushButton(CDialog& dialog, const DialogItem& item, QWidget* parent)
{
    const std::uint32_t type = item.style & BS_TYPEMASK;
    const int id = item.id;
    const auto notify = [&dialog, id] {
        Message msg = CommandMessage(id);
        dialog.SendWindowMessage(msg);
    };
    if (type == BS_AUTOCHECKBOX && (item.style & BS_PUSHLIKE) == 0) {
        auto* box = new QCheckBox(FromUtf8(item.text), parent);
        QObject::connect(box, &QCheckBox::clicked, box, notify);
        return box;
    }
    auto* button = new QPushButton(FromUtf8(item.text), parent);
    if (type == BS_AUTOCHECKBOX) {
        // A check box drawn as a push button: pressed while checked,
        // toggled before the click notification. Enter goes to the
        // default button, not to it.
        button->setCheckable(true);
        button->setAutoDefault(false);
    } else {
        button->setAutoDefault(true);
        button->setDefault(type == BS_DEFPUSHBUTTON);
    }
    QObject::connect(button, &QPushButton::clicked, button, notify);
    return button;
}

}  // namespace velk
