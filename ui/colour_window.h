// SPDX-License-Identifier: MIT
// The colorimetry window ("測色"): the calibrated values of each reading
// through a calibration file the operator loads (or one the calibration
// window hands over), their difference from the
// level history's reference sample, and the reading's place on the CIE 1931
// chromaticity diagram. Not modal, like the level history window.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "sensor/board_session.h"
#include "sensor/calibration_file.h"
#include "sensor/reading_record.h"
#include "sensor/reference_sample.h"
#include "ui/chromaticity_diagram.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace velk {

class ChromaticityView;

// The rows of the value table, in order.
enum class ColourRow { X, Y, Z, x, y, Cct, Duv, L, a, b, DeltaEab, DeltaE2000, Count };

class CColourWindow : public QWidget {
public:
    explicit CColourWindow(QWidget* parent);
    ~CColourWindow() override;

    // The reading through the loaded calibration under what the session
    // knows (the record unchanged while none is loaded). The main window
    // hands each reading through this before it keeps, records or copies it.
    ReadingRecord Calibrate(const ReadingRecord& record, const KnownConditions& known);
    // After the main window has kept a reading (calibrated by Calibrate);
    // `reference` is the level history's, when there is one.
    void OnReading(const ReadingRecord& record, const Reference* reference);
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
    QString ValueText(ColourRow row) const;
    QString StatusText() const;
    const ChromaticityDiagram& Diagram() const { return diagram_; }
    std::optional<Chromaticity> CurrentPoint() const { return point_; }
    QWidget* DiagramView() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ChromaticityView;
    void OnLoad();
    void ShowValues(const ReadingRecord* record, const Reference* reference);

    std::optional<Calibration> calibration_;
    std::string name_;  // the calibration file's name, without its folder
    ChromaticityDiagram diagram_;
    std::optional<Chromaticity> point_;
    std::optional<std::string> whyNot_;  // of the last reading calibrated

    QLabel* calibrationText_ = nullptr;
    QPushButton* unload_ = nullptr;
    QLabel* status_ = nullptr;
    QTableWidget* table_ = nullptr;
    ChromaticityView* view_ = nullptr;
};

}  // namespace velk
