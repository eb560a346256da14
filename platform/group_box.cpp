/*
 * Builds a Qt group box captioned with a template item's text.
 */
#include "platform/group_box.h"

#include <QGroupBox>

#include "platform/window_text.h"

namespace velk {

QWidget* MakeGroupBox(const DialogItem& item, QWidget* parent) { return new QGroupBox(FromUtf8(item.text), parent); }

}  // namespace velk
