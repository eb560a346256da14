// SPDX-License-Identifier: MIT
// The level history window ("ﾚﾍﾞﾙ履歴"): a strip chart of the readings kept in
// the main window's history, statistics of what it shows, and a reference
// sample to compare against. Not modal: it lives beside the main window and
// closing it takes nothing from it.
#pragma once

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <optional>
#include <utility>

#include "sensor/reading_history.h"
#include "sensor/reference_sample.h"
#include "ui/history_chart.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace velk {

class HistoryChartView;

// Spans the window offers, in milliseconds; 2 min is the default.
inline constexpr std::int64_t kHistorySpans[] = {30'000, 120'000, 600'000, 3'600'000};
inline constexpr int kDefaultSpanIndex = 1;

class CHistoryWindow : public QWidget {
public:
    // `history` outlives the window (the main window's). `profilePath`: where
    // the window's place is remembered.
    CHistoryWindow(const ReadingHistory& history, std::string profilePath, QWidget* parent);
    ~CHistoryWindow() override;

    // After the main window has put a new reading into the history.
    void OnReading(const ReadingRecord& record);
    // Shows the window where it was last left.
    void ShowRestored();

    // ---- what a test or a screen reader asks
    HistoryChart& Chart() { return chart_; }
    QWidget* ChartView() const;
    const ChannelStatistics& Statistics() const { return statistics_; }
    // The entries the statistics describe, [first, last) of the history.
    std::pair<std::size_t, std::size_t> StatisticsRange() const { return statsRange_; }
    const std::optional<Reference>& CurrentReference() const { return view_.reference; }
    // The text alternative of the chart: time and values at the cursor.
    QString CursorText() const;
    // Recomputes what the once-a-second refresh does (statistics, scale), now.
    void Refresh();
    // What "now" is (milliseconds since the epoch): a test's synthetic time.
    void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

    // ---- the selection and the cursor, as the chart's mouse and keys set them
    void SetCursorX(std::optional<int> x);
    void SetSelection(std::optional<std::pair<std::int64_t, std::int64_t>> span);
    std::optional<int> CursorX() const { return cursorX_; }
    std::optional<std::pair<std::int64_t, std::int64_t>> Selection() const { return selection_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class HistoryChartView;
    void ApplyView();
    void RedrawChart();
    std::int64_t ViewEnd() const;
    void UpdateStatistics();
    void UpdateComparison(const ReadingRecord* latest);
    void UpdateReferenceText();
    void UpdateCursorText();
    void SavePlacement();
    void OnTakeReference();
    void OnSaveReference();
    void OnLoadReference();
    void OnExportCsv();
    void OnSaveChart();
    void Fail(const std::string& text);

    const ReadingHistory& history_;
    std::string profilePath_;
    HistoryChart chart_;
    HistoryView view_;
    ReferenceTaker taker_;
    ChannelStatistics statistics_{};
    std::pair<std::size_t, std::size_t> statsRange_{0, 0};
    std::optional<int> cursorX_;
    std::optional<std::pair<std::int64_t, std::int64_t>> selection_;
    std::int64_t pausedEnd_ = 0;
    bool paused_ = false;
    bool placed_ = false;
    int refreshes_ = 0;
    std::function<std::int64_t()> clock_;

    QComboBox* span_ = nullptr;
    QComboBox* scale_ = nullptr;
    QCheckBox* pause_ = nullptr;
    QCheckBox* relative_ = nullptr;
    QCheckBox* traces_[kHistoryChannelCount] = {};
    HistoryChartView* view3_ = nullptr;
    QLabel* cursorLabel_ = nullptr;
    QLabel* statsCaption_ = nullptr;
    QTableWidget* table_ = nullptr;
    QSpinBox* referenceCount_ = nullptr;
    QPushButton* takeReference_ = nullptr;
    QLabel* referenceText_ = nullptr;
    QTimer* refresh_ = nullptr;
};

// "x,y,w,h" as the profile keeps a window's place; nullopt for anything else.
std::optional<QRect> ParsePlacement(const std::string& text);

}  // namespace velk
