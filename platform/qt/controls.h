// SPDX-License-Identifier: MIT
// The widgets behind the dialog framework where a plain Qt widget does not
// behave as the program needs: the dialog window itself, the up-down control,
// the trackbar and the progress bar.
#pragma once

#include "platform/qt/dialog_window.h"
#include "platform/qt/progress_bar.h"
#include "platform/qt/trackbar.h"
#include "platform/qt/up_down.h"
