// SPDX-License-Identifier: MIT
#include "ui/tool_windows.h"

#include "platform/application.h"
#include "platform/resources.h"
#include "res/resource.h"
#include "settings/profile.h"
#include "ui/calibration_window.h"
#include "ui/colour_window.h"
#include "ui/history_window.h"
#include "ui/port_map_dlg.h"
#include "ui/sensor_dlg.h"

namespace velk {

// Only the reference to the main window is kept here; each tool window pointer stays null until
// its command first arrives.
ToolWindows::ToolWindows(CSensorDlg& main) : main_(main) {}

// The windows go before the main window's own window does.
ToolWindows::~ToolWindows() = default;

void ToolWindows::AddMenuEntries(CMenu& menu, MenuPlace place)
{
    // AfterAbout adds just the port map entry and returns; any other place adds the three tool
    // entries. When the IDS_PORT_MAP string loads empty, no port map entry is added.
    if (place == MenuPlace::AfterAbout) {
        // Which device each COMn names, in a window of its own.
        const std::string portMap = LoadString(IDS_PORT_MAP);
        if (!portMap.empty()) menu.AppendMenu(MF_STRING, IDM_PORT_MAP, portMap.c_str());
        return;
    }
    menu.AppendMenu(MF_STRING, IDM_LEVEL_HISTORY, "ﾚﾍﾞﾙ履歴(&L)...");
    menu.AppendMenu(MF_STRING, IDM_COLORIMETRY, "測色(&M)...");
    menu.AppendMenu(MF_STRING, IDM_CALIBRATION, "校正(&K)...");
}

bool ToolWindows::OnCommand(UINT id)
{
    switch (id) {
    case IDM_PORT_MAP: {
        CPortMapDlg dlgPortMap(main_);
        // portMap_ points at this stack dialog only while DoModal runs, so OnDevicesChanged can
        // refresh it then; it is reset before the dialog goes out of scope.
        portMap_ = &dlgPortMap;
        dlgPortMap.DoModal();
        portMap_ = nullptr;
        return true;
    }
    case IDM_LEVEL_HISTORY:
        // The history window is built once, on the first command, with the profile path; later
        // commands only show it again.
        if (!history_)
            history_ = std::make_unique<CHistoryWindow>(main_.History(), ProfilePath(AfxGetAppName()).string(), &main_);
        history_->ShowRestored();
        return true;
    case IDM_COLORIMETRY: ShowColour(); return true;
    case IDM_CALIBRATION:
        if (!calibration_) {
            // "使用" opens the colorimetry window, through which every
            // reading is then calibrated.
            auto use = [this](const velk::Calibration& fitted, const std::string& name) {
                ShowColour();
                colour_->UseCalibration(fitted, name);
            };
            // The calibration window hands measuring conditions back to the main window through
            // this, with or without the gains.
            auto apply = [this](const MeasuringConditions& c, bool withGains) { main_.ApplyConditions(c, withGains); };
            calibration_ = std::make_unique<CCalibrationWindow>(main_.Session(), use, apply, &main_);
        }
        calibration_->ShowRestored();
        return true;
    default: return false;
    }
}

void ToolWindows::ShowColour()
{
    if (!colour_) colour_ = std::make_unique<CColourWindow>(&main_);
    colour_->ShowRestored();
}

void ToolWindows::OnReadingReceived(const ReadingRecord& record)
{
    if (calibration_) calibration_->OnReading(record);
}

ReadingRecord ToolWindows::Calibrate(const ReadingRecord& record, const KnownConditions& known)
{
    // With no colorimetry window built, the record comes back unchanged.
    return colour_ ? colour_->Calibrate(record, known) : record;
}

bool ToolWindows::HasCalibration() const { return colour_ && colour_->HasCalibration(); }

void ToolWindows::OnReading(const ReadingRecord& record)
{
    if (history_) history_->OnReading(record);
    if (colour_) {
        // A reference goes to the colorimetry window only when the history window exists and its
        // optional holds one. For example, if history was never opened, reference stays null and
        // nullptr is passed.
        const std::optional<Reference>* reference = history_ ? &history_->CurrentReference() : nullptr;
        colour_->OnReading(record, reference != nullptr && *reference ? &**reference : nullptr);
    }
}

void ToolWindows::OnDevicesChanged()
{
    if (portMap_ != nullptr) portMap_->Refresh();
}

}  // namespace velk
