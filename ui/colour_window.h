// SPDX-License-Identifier: MIT
// The colorimetry window ("測色", template 106): each reading through a
// calibration (a file `velk-cli calibrate` wrote, or the calibration window's
// fit) as X, Y, Z, x, y, CCT, Duv and L*a*b*, the difference from the level
// history's reference, and the point in the xy chromaticity diagram. With
// 平均 above one, the values are those of the last N readings' mean, beside
// the standard deviation of a single reading. Not modal; closing it hides
// it, and the calibration stays in use.
#pragma once

#include <optional>
#include <string>

#include "platform/dynamic_layout.h"
#include "platform/list_ctrl.h"
#include "platform/window.h"
#include "sensor/board_session.h"
#include "sensor/calibrated_average.h"
#include "sensor/calibration_file.h"
#include "sensor/reading_record.h"
#include "sensor/reference_sample.h"
#include "ui/chromaticity_diagram.h"

namespace velk {

// The rows of the value table, in order.
enum class ColourRow { X, Y, Z, x, y, Cct, Duv, L, a, b, DeltaEab, DeltaE2000, Count };

class CColourWindow : public CDialog {
public:
    explicit CColourWindow(CWnd* owner);
    ~CColourWindow() override;

    // The reading through the loaded calibration under what the session
    // knows (the record unchanged while none is loaded). The main window
    // hands each reading through this before it keeps, records or copies it.
    ReadingRecord Calibrate(const ReadingRecord& record, const KnownConditions& known);
    // After the main window has kept a reading (calibrated by Calibrate);
    // `reference` is the level history's, when there is one.
    void OnReading(const ReadingRecord& record, const Reference* reference);
    // Builds the window the first time, and shows it.
    void ShowRestored();

    // Loads a calibration file; false after a box naming the file and why.
    bool LoadCalibrationFile(const std::string& path);
    // Calibrates the readings from now on through this fitted calibration,
    // marked with `name`.
    void UseCalibration(Calibration calibration, const std::string& name);
    // Calibrates no more.
    void Unload();

    // ---- what a test or a screen reader asks
    bool HasCalibration() const { return calibration_.has_value(); }
    const std::string& CalibrationName() const { return name_; }
    std::string ValueText(ColourRow row) const;
    // The standard deviation of one reading, as shown beside the value.
    std::string SpreadText(ColourRow row) const;
    std::string StatusText() const { return status_; }
    const ChromaticityDiagram& Diagram() const { return diagram_; }
    std::optional<Chromaticity> CurrentPoint() const { return point_; }

    BOOL OnInitDialog() override;
    void OnCancel() override;

    // ---- the message map's handlers
    void OnLoad();
    void OnUnload() { Unload(); }
    void OnSize(UINT type, int cx, int cy);
    void OnDiagramPaint();
    void OnDiagramSize(UINT type, int cx, int cy);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnWindowMessage(Message& msg) override;

private:
    void ShowValues(const ReadingRecord* record, const Reference* reference);
    void ShowCalibrationName(const std::string& toolTip);
    // 平均's count as typed, when it is one.
    std::optional<int> TypedAverage() const;

    std::optional<Calibration> calibration_;
    std::string name_;  // the calibration file's name, without its folder
    ChromaticityDiagram diagram_;
    std::optional<Chromaticity> point_;
    std::optional<std::string> whyNot_;  // of the last reading calibrated
    CalibratedAverage average_{1};
    std::string texts_[static_cast<int>(ColourRow::Count)];
    std::string spreadTexts_[static_cast<int>(ColourRow::Count)];
    std::string status_;

    DynamicLayout layout_;
    CListCtrl m_values;
};

}  // namespace velk
