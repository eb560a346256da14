// SPDX-License-Identifier: MIT
// The calibration window ("校正", template 107): the references of a
// calibration as a table, each read under the sensor (the mean of N readings
// the session delivers) or imported from a CSV file, the fit and its
// residuals, the file `velk-cli calibrate` reads and writes, and the fitted
// calibration handed to the colorimetry window. Not modal, like the
// colorimetry window; closing it hides it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dynamic_layout.h"
#include "platform/list_ctrl.h"
#include "platform/window.h"
#include "sensor/board_session.h"
#include "sensor/calibration_file.h"
#include "sensor/reading_record.h"

namespace velk {

// The table's columns, in order.
enum class CalibrationColumn { Name, Known, Red, Green, Blue, Clear, Residual, CrossValidation, Spread, Count };

class CCalibrationWindow : public CDialog {
public:
    // `use` makes the colorimetry side calibrate readings through a fitted
    // calibration, marked with the name given.
    using UseCalibration = std::function<void(const Calibration&, const std::string& name)>;
    // `apply` sets the board to the table's conditions through the main
    // window, whose controls then show them.
    // CAP and INT only with `withGains`.
    using ApplyConditions = std::function<void(const MeasuringConditions&, bool withGains)>;

    CCalibrationWindow(BoardSession& session, UseCalibration use, ApplyConditions apply, CWnd* owner);
    ~CCalibrationWindow() override;

    // Every reading the session delivers, as it arrives.
    void OnReading(const ReadingRecord& record);
    // Builds the window the first time, and shows it.
    void ShowRestored();

    // ---- what a test or a screen reader asks
    // The references read (and the fit), without those still to be read.
    const Calibration& CurrentCalibration() const { return calibration_; }
    int RowCount() const;
    std::string CellText(int row, CalibrationColumn column) const;
    std::string StatusText() const;
    std::string FitText() const;
    bool IsMeasuring() const { return measuring_.has_value() || pending_.has_value(); }
    CListCtrl& Table() { return m_table; }

    BOOL OnInitDialog() override;
    // A reference half read is no reference; the window hides.
    void OnCancel() override;

    // ---- the message map's handlers
    void OnMeasure();
    void OnAdd();
    void OnChange();
    void OnRemove();
    void OnImport();
    void OnFit();
    void OnSave();
    void OnLoad();
    void OnUse();
    void OnKindChanged();
    void OnTableItemChanged(NMHDR* header, LRESULT* result);
    void OnSize(UINT type, int cx, int cy);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnWindowMessage(Message& msg) override;

private:
    struct Measuring {
        ReferenceReadings readings;
        CalibrationReference reference;    // its known values
        std::optional<std::size_t> toRead;  // the row of those to be read it came from
    };
    // A measurement that waits for the board's answer to "$ACR": it begins
    // with the first reading under conditions all known.
    struct Pending {
        CalibrationReference reference;
        std::optional<std::size_t> toRead;
        int samples;
    };

    void OnSelectionChanged();
    void MeasuringEnded();
    void StartWhenKnown();
    void EnableButtons(bool idle);
    // The entry fields as a reference (not read); nullopt after a box.
    std::optional<CalibrationReference> Entered();
    // The selected row: an index into the references read, or into those to
    // be read after them.
    std::optional<std::size_t> SelectedRow() const;
    const CalibrationReference& RowReference(std::size_t row) const;
    void Changed();  // the references changed: the fit goes, the name too
    void ShowTable(std::optional<std::size_t> select = std::nullopt);
    void ShowStatus();
    void FitKnownColumn();
    void Box(const std::string& text);
    void BoxLater(const std::string& text);
    int KindIndex() const;

    BoardSession& session_;
    UseCalibration use_;
    ApplyConditions apply_;
    Calibration calibration_;
    std::vector<CalibrationReference> toRead_;  // known values only, shown after the references read
    std::optional<Measuring> measuring_;
    std::optional<Pending> pending_;
    std::string fileName_;  // the file saved or loaded, while the references are as they are there
    bool filling_ = false;  // the table is being refilled: its selection changes are the program's

    DynamicLayout layout_;
    CListCtrl m_table;
};

}  // namespace velk
