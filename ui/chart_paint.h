// SPDX-License-Identifier: MIT
// The chart's part in the main window's painting.
#pragma once

namespace velk {

class CSensorDlg;

// From the chart set-up on, an invalidation of the chart rectangle repaints
// only what the marker's move changes: its old and its new 8 x 8 box, or
// nothing when it stays. The picture itself is painted only when the window
// needs it (shown, uncovered).
void RepaintOnlyTheMarkerOnChartInvalidation(CSensorDlg& dlg);

}  // namespace velk
