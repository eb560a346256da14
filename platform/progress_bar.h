// The progress bar (class "msctls_progress32").
#pragma once

#include <QProgressBar>

#include <cstdint>

#include "platform/win_defs.h"

namespace velk {

// From the template: PBS_VERTICAL chooses the direction; range 0 to 100, at 0.
QWidget* MakeProgressBar(std::uint32_t style, QWidget* parent);
LRESULT ProgressBarMessage(QProgressBar& bar, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace velk
