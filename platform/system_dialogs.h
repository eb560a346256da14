// SPDX-License-Identifier: MIT
// The system's own message box and file dialog, behind the seams of
// message_box.h and file_dialog.h; each implementation of the layer has its
// pair. Not for the program: it goes through the seams.
#pragma once

#include <optional>
#include <string>

#include "platform/file_dialog.h"
#include "platform/message_box.h"

namespace velk {

int ShowSystemMessageBox(const MessageBoxRequest& request);
std::optional<std::string> AskSystemFileName(const FileDialogRequest& request);

}  // namespace velk
