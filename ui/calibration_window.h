// SPDX-License-Identifier: MIT
// The calibration window ("校正"): the references of a calibration as a
// table, each read under the sensor (the mean of N readings the session
// delivers) or imported from a CSV file, the fit and its residuals, the file
// `velk-cli calibrate` reads and writes, and the fitted calibration handed to
// the colorimetry window. Not modal, like the colorimetry window.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sensor/board_session.h"
#include "sensor/calibration_file.h"
#include "sensor/reading_record.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace velk {

// The table's columns, in order.
enum class CalibrationColumn { Name, Known, Red, Green, Blue, Clear, Residual, Count };

class CCalibrationWindow : public QWidget {
public:
    // `use` makes the colorimetry side calibrate readings through a fitted
    // calibration, marked with the name given.
    using UseCalibration = std::function<void(const Calibration&, const std::string& name)>;

    CCalibrationWindow(const BoardSession& session, UseCalibration use, QWidget* parent);
    ~CCalibrationWindow() override;

    // Every reading the session delivers, as it arrives.
    void OnReading(const ReadingRecord& record);
    void ShowRestored();

    // ---- what a test or a screen reader asks
    // The references read (and the fit), without those still to be read.
    const Calibration& CurrentCalibration() const { return calibration_; }
    int RowCount() const;
    QString CellText(int row, CalibrationColumn column) const;
    QString StatusText() const;
    QString FitText() const;
    bool IsMeasuring() const { return measuring_.has_value(); }
    QTableWidget* Table() const { return table_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Measuring {
        ReferenceReadings readings;
        CalibrationReference reference;    // its known values
        std::optional<std::size_t> toRead;  // the row of those to be read it came from
    };

    void OnMeasure();
    void OnAdd();
    void OnChange();
    void OnRemove();
    void OnImport();
    void OnFit();
    void OnSave();
    void OnLoad();
    void OnUse();
    void OnSelectionChanged();
    void OnKindChanged();
    void MeasuringEnded();

    // The entry fields as a reference (not read); nullopt after a box.
    std::optional<CalibrationReference> Entered();
    // The selected row: an index into the references read, or into those to
    // be read after them.
    std::optional<std::size_t> SelectedRow() const;
    const CalibrationReference& RowReference(std::size_t row) const;
    void Changed();  // the references changed: the fit goes, the name too
    void ShowTable(std::optional<std::size_t> select = std::nullopt);
    void ShowStatus();
    void Box(const std::string& text);
    void BoxLater(const std::string& text);

    const BoardSession& session_;
    UseCalibration use_;
    Calibration calibration_;
    std::vector<CalibrationReference> toRead_;  // known values only, shown after the references read
    std::optional<Measuring> measuring_;
    std::string fileName_;  // the file saved or loaded, while the references are as they are there

    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* fitText_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLabel* valueLabels_[3] = {};
    QLineEdit* values_[3] = {};
    QSpinBox* samples_ = nullptr;
    QPushButton* measure_ = nullptr;
    std::vector<QPushButton*> others_;  // every button but 測定, idle while it reads
};

}  // namespace velk
