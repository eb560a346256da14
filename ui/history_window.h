// SPDX-License-Identifier: MIT
// The level history window ("ﾚﾍﾞﾙ履歴", template 105): a strip chart of the
// readings kept in the main window's history, statistics of what it shows,
// and a reference sample to compare against. Not modal: it lives beside the
// main window, and closing it hides it and takes nothing from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/canvas.h"
#include "platform/dynamic_layout.h"
#include "platform/list_ctrl.h"
#include "platform/window.h"
#include "sensor/reading_history.h"
#include "sensor/reference_sample.h"
#include "ui/history_chart.h"

namespace velk {

// Spans the window offers, in milliseconds; 2 min is the default.
inline constexpr std::int64_t kHistorySpans[] = {30'000, 120'000, 600'000, 3'600'000};
inline constexpr int kDefaultSpanIndex = 1;

class CHistoryWindow : public CDialog {
public:
    // `history` outlives the window (the main window's). `profilePath`: where
    // the window's place is remembered.
    CHistoryWindow(const ReadingHistory& history, std::string profilePath, CWnd* owner);
    ~CHistoryWindow() override;

    // After the main window has put a new reading into the history.
    void OnReading(const ReadingRecord& record);
    // Builds the window the first time, and shows it where it was last left.
    void ShowRestored();
    bool IsShown() const;

    // ---- what a test or a screen reader asks
    HistoryChart& Chart() { return chart_; }
    const ChannelStatistics& Statistics() const { return statistics_; }
    // The entries the statistics describe, [first, last) of the history.
    std::pair<std::size_t, std::size_t> StatisticsRange() const { return statsRange_; }
    const std::optional<Reference>& CurrentReference() const { return view_.reference; }
    // The text alternative of the chart: time and values at the cursor.
    std::string CursorText() const { return cursorText_; }
    // Recomputes what the once-a-second refresh does (statistics, scale), now.
    void Refresh();
    // What "now" is (milliseconds since the epoch): a test's synthetic time.
    void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

    // ---- the selection and the cursor, as the chart's mouse and keys set them
    void SetCursorX(std::optional<int> x);
    void SetSelection(std::optional<std::pair<std::int64_t, std::int64_t>> span);
    std::optional<int> CursorX() const { return cursorX_; }
    std::optional<std::pair<std::int64_t, std::int64_t>> Selection() const { return selection_; }

    BOOL OnInitDialog() override;
    void OnCancel() override;

    // ---- the message map's handlers
    void OnViewChanged();
    void OnPauseClicked();
    void OnTakeReference();
    void OnSaveReference();
    void OnLoadReference();
    void OnExportCsv();
    void OnSaveChart();
    void OnTimer(UINT_PTR id);
    void OnSize(UINT type, int cx, int cy);
    void OnChartPaint();
    void OnChartSize(UINT type, int cx, int cy);
    void OnChartLButtonDown(UINT flags, CPoint point);
    void OnChartMouseMove(UINT flags, CPoint point);
    void OnChartLButtonUp(UINT flags, CPoint point);
    void OnChartMouseLeave();
    void OnChartKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnChartSetFocus();
    void OnChartKillFocus();
    void OnDestroy();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnWindowMessage(Message& msg) override;

private:
    void ApplyView();
    void RedrawChart();
    void RepaintChart(const CRect* part);
    std::int64_t ViewEnd() const;
    void UpdateStatistics();
    void UpdateComparison(const ReadingRecord* latest);
    void UpdateReferenceText();
    void UpdateCursorText();
    void SavePlacement();
    int ClampX(int x) const;
    void SelectColumns(int a, int b);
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
    std::string cursorText_;
    std::int64_t pausedEnd_ = 0;
    bool paused_ = false;
    bool placed_ = false;
    int refreshes_ = 0;
    std::function<std::int64_t()> clock_;
    // The chart's mouse and keys: a drag's first column, a Shift selection's.
    int anchor_ = 0;
    bool dragging_ = false;
    std::optional<int> keyAnchor_;

    DynamicLayout layout_;
    CListCtrl m_stats;
    Surface overlay_;  // the parts being painted, with the selection and the cursor over them
};

// "x,y,w,h" as the profile keeps a window's place; nullopt for anything else.
std::optional<CRect> ParsePlacement(const std::string& text);

}  // namespace velk
