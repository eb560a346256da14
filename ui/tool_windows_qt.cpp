// SPDX-License-Identifier: MIT
// The level history, colorimetry, calibration and port map windows, on Qt.
#include "ui/tool_windows_qt.h"

#include <QPointer>

#include "platform/qt/handles.h"
#include "settings/profile.h"
#include "ui/port_map_dlg.h"

namespace velk {

namespace {

// Qt variant of the tool windows. Each window is a Qt child of the main window's widget and is
// watched through a QPointer. That pointer turns null if its window is destroyed, so the next
// command builds a new one.
class QtToolWindows : public ToolWindows {
public:
    // Holds only the main window; every window pointer starts null.
    explicit QtToolWindows(CSensorDlg& main) : main_(main) {}

    void AddMenuEntries(CMenu& menu, MenuPlace place) override
    {
        // AfterAbout adds only the port map entry, and only if its string loads non-empty; any
        // other place adds the three tool entries.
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

    bool OnCommand(UINT id) override
    {
        switch (id) {
        case IDM_PORT_MAP: {
            CPortMapDlg dlgPortMap(main_);
            // portMap_ is set only while the modal dialog runs, so OnDevicesChanged can refresh
            // it. It is cleared before the stack object is destroyed.
            portMap_ = &dlgPortMap;
            dlgPortMap.DoModal();
            portMap_ = nullptr;
            return true;
        }
        case IDM_LEVEL_HISTORY:
            if (!history_)
                history_ = new CHistoryWindow(main_.History(), ProfilePath(AfxGetAppName()).string(), Widget(main_));
            history_->ShowRestored();
            return true;
        case IDM_COLORIMETRY: ShowColour(); return true;
        case IDM_CALIBRATION:
            if (!calibration_) {
                // "使用" opens the colorimetry window, through which every
                // reading is then calibrated.
                auto use = [this](const velk::Calibration& calibration, const std::string& name) {
                    ShowColour();
                    colour_->UseCalibration(calibration, name);
                };
                // Built from the session, the use callback and the main widget as parent; later
                // commands only show it.
                calibration_ = new CCalibrationWindow(main_.Session(), use, Widget(main_));
            }
            calibration_->ShowRestored();
            return true;
        default: return false;
        }
    }

    void OnReadingReceived(const ReadingRecord& record) override
    {
        if (calibration_) calibration_->OnReading(record);
    }

    ReadingRecord Calibrate(const ReadingRecord& record, const KnownConditions& known) override
    {
        // Without a colorimetry window, the record passes unchanged.
        return colour_ ? colour_->Calibrate(record, known) : record;
    }

    bool HasCalibration() const override { return colour_ && colour_->HasCalibration(); }

    void OnReading(const ReadingRecord& record) override
    {
        if (history_) history_->OnReading(record);
        if (colour_) {
            // When history_ is null, or its current reference is empty, the colorimetry window
            // receives nullptr as its reference.
            const std::optional<Reference>* reference = history_ ? &history_->CurrentReference() : nullptr;
            colour_->OnReading(record, reference != nullptr && *reference ? &**reference : nullptr);
        }
    }

    void OnDevicesChanged() override
    {
        if (portMap_ != nullptr) portMap_->Refresh();
    }

    // These give raw pointers through QPointer::data; they are null before the first opening or
    // after Qt has destroyed the window.
    CHistoryWindow* History() const { return history_.data(); }
    CColourWindow* Colour() const { return colour_.data(); }
    CCalibrationWindow* CalibrationWindow() const { return calibration_.data(); }

private:
    void ShowColour()
    {
        if (!colour_) colour_ = new CColourWindow(Widget(main_));
        colour_->ShowRestored();
    }

    CSensorDlg& main_;
    // Children of the main window: they go with it.
    QPointer<CHistoryWindow> history_;
    QPointer<CColourWindow> colour_;
    QPointer<CCalibrationWindow> calibration_;
    CPortMapDlg* portMap_ = nullptr;  // while it is open
};

}  // namespace

std::unique_ptr<ToolWindows> MakeToolWindows(CSensorDlg& main) { return std::make_unique<QtToolWindows>(main); }

// The static_cast holds only when main.Tools() was made by MakeToolWindows in this file.
CHistoryWindow* HistoryWindowOf(CSensorDlg& main) { return static_cast<QtToolWindows&>(main.Tools()).History(); }

CColourWindow* ColourWindowOf(CSensorDlg& main) { return static_cast<QtToolWindows&>(main.Tools()).Colour(); }

CCalibrationWindow* CalibrationWindowOf(CSensorDlg& main)
{
    return static_cast<QtToolWindows&>(main.Tools()).CalibrationWindow();
}

}  // namespace velk
