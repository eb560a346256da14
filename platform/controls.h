// The widgets behind the dialog framework where a plain Qt widget does not
// behave as the program needs: the dialog window itself, the up-down control
// and the trackbar.
#pragma once

#include "platform/dialog_window.h"
#include "platform/trackbar.h"
#include "platform/up_down.h"
