// SPDX-License-Identifier: MIT
// The system's clipboard, as far as the program puts things on it.
#pragma once

#include <string>

namespace velk {

// Puts UTF-8 text on the clipboard in place of what it held.
void SetClipboardText(const std::string& text);

}  // namespace velk
