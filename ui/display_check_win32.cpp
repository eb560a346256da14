// SPDX-License-Identifier: MIT
// A Windows program's desktop is always there.
#include "ui/command_line.h"

namespace velk {

bool DisplayReachable() { return true; }

}  // namespace velk
