// SPDX-License-Identifier: MIT
// The windows beside the main window that not every build has: the level
// history, the colorimetry, the calibration and the port map. The main window speaks to them
// only through this; the build links one set (tool_windows_qt.cpp with the
// Qt windows, tool_windows_none.cpp with none, whose menu entries are then
// absent).
#pragma once

#include <memory>

#include "platform/system_menu.h"
#include "platform/win_defs.h"
#include "sensor/board_session.h"
#include "sensor/reading_record.h"

namespace velk {

class CSensorDlg;

class ToolWindows {
public:
    // Where in the window menu entries go: after the About entry, or after
    // the readings' own entries.
    enum class MenuPlace { AfterAbout, AfterReadings };

    ToolWindows() = default;
    ToolWindows(const ToolWindows&) = delete;
    ToolWindows& operator=(const ToolWindows&) = delete;
    virtual ~ToolWindows() = default;

    // The entries that open the windows.
    virtual void AddMenuEntries(CMenu& menu, MenuPlace place) = 0;
    // A system command (low four bits cleared); false when it is none of theirs.
    virtual bool OnCommand(UINT id) = 0;

    // Each reading as the board sent it, before anything else: the
    // calibration window reads its references from these.
    virtual void OnReadingReceived(const ReadingRecord& record) = 0;
    // The reading through the calibration loaded in the colorimetry window
    // under what the session knows; the record unchanged while none is loaded.
    virtual ReadingRecord Calibrate(const ReadingRecord& record, const KnownConditions& known) = 0;
    virtual bool HasCalibration() const = 0;
    // After the main window has kept a reading (calibrated by Calibrate).
    virtual void OnReading(const ReadingRecord& record) = 0;
    // Devices came or went, a mapping changed or a port was released.
    virtual void OnDevicesChanged() = 0;
};

// The set this build has, for the main window `main` (which outlives it).
std::unique_ptr<ToolWindows> MakeToolWindows(CSensorDlg& main);

}  // namespace velk
