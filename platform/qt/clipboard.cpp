// SPDX-License-Identifier: MIT
#include "platform/clipboard.h"

#include <QApplication>
#include <QClipboard>

namespace velk {

// The string is read as UTF-8 and replaces whatever text the clipboard held.
void SetClipboardText(const std::string& text) { QApplication::clipboard()->setText(QString::fromStdString(text)); }

}  // namespace velk
