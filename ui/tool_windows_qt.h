// SPDX-License-Identifier: MIT
// The tool windows on Qt, as tests and the windows themselves reach them.
#pragma once

#include "ui/calibration_window.h"
#include "ui/colour_window.h"
#include "ui/history_window.h"
#include "ui/sensor_dlg.h"

namespace velk {

// The level history window while it is open, the colorimetry and
// calibration windows once opened; null otherwise.
CHistoryWindow* HistoryWindowOf(CSensorDlg& main);
CColourWindow* ColourWindowOf(CSensorDlg& main);
CCalibrationWindow* CalibrationWindowOf(CSensorDlg& main);

}  // namespace velk
