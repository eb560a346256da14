// SPDX-License-Identifier: MIT
// The windows beside the main window: the level history, the colorimetry,
// the calibration and the port map. The main window speaks to them only
// through this; each is built the first time its entry is chosen and stays,
// hidden when closed, until the main window goes.
#pragma once

#include <memory>

#include "platform/system_menu.h"
#include "platform/win_defs.h"
#include "sensor/board_session.h"
#include "sensor/reading_record.h"

namespace velk {

class CSensorDlg;
class CHistoryWindow;
class CColourWindow;
class CCalibrationWindow;
class CPortMapDlg;

class ToolWindows {
public:
    // Where in the window menu entries go: after the About entry, or after
    // the readings' own entries.
    enum class MenuPlace { AfterAbout, AfterReadings };

    // main: whose history, session and devices the windows show; it
    // outlives them.
    explicit ToolWindows(CSensorDlg& main);
    ToolWindows(const ToolWindows&) = delete;
    ToolWindows& operator=(const ToolWindows&) = delete;
    ~ToolWindows();

    // The entries that open the windows.
    void AddMenuEntries(CMenu& menu, MenuPlace place);
    // A system command (low four bits cleared); false when it is none of theirs.
    bool OnCommand(UINT id);

    // Each reading as the board sent it, before anything else: the
    // calibration window reads its references from these.
    void OnReadingReceived(const ReadingRecord& record);
    // The reading through the calibration loaded in the colorimetry window
    // under what the session knows; the record unchanged while none is loaded.
    ReadingRecord Calibrate(const ReadingRecord& record, const KnownConditions& known);
    bool HasCalibration() const;
    // After the main window has kept a reading (calibrated by Calibrate).
    void OnReading(const ReadingRecord& record);
    // Devices came or went, a mapping changed or a port was released.
    void OnDevicesChanged();

    // ---- as tests and the windows themselves reach them: null until first opened
    CHistoryWindow* History() const { return history_.get(); }
    CColourWindow* Colour() const { return colour_.get(); }
    CCalibrationWindow* Calibration() const { return calibration_.get(); }

private:
    void ShowColour();

    CSensorDlg& main_;
    std::unique_ptr<CHistoryWindow> history_;
    std::unique_ptr<CColourWindow> colour_;
    std::unique_ptr<CCalibrationWindow> calibration_;
    CPortMapDlg* portMap_ = nullptr;  // while it is open
};

}  // namespace velk
