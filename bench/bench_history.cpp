// SPDX-License-Identifier: MIT
// One reading through the level history: kept in the ring, and with the
// history window open also drawn into its chart and painted (offscreen), as
// the main window hands each reading on. At 20 readings a second, 50 us a
// reading is 0.1 % of a core.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>

#include "bench/bench_application.h"
#include "res/resource.h"
#include "sensor/reading_history.h"
#include "ui/history_chart.h"
#include "ui/history_window.h"

namespace {

using velk::bench::EnsureApplication;

using velk::ReadingRecord;

ReadingRecord Next(std::int64_t& nowMs, int i)
{
    nowMs += 50;
    return velk::MakeReadingRecord(velk::Levels{500 + i % 40, 300 + i % 25, 200 + i % 30, 700 + i % 50},
                                   std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs)));
}

void BM_HistoryKeepOnly(benchmark::State& state)
{
    velk::ReadingHistory history;
    std::int64_t now = 1'800'000'000'000;
    int i = 0;
    for (auto _ : state) history.Append(Next(now, i++));
}
BENCHMARK(BM_HistoryKeepOnly);

// The chart alone: one reading's Update at the window's usual size (a full
// ring, the span by index into the window's spans as below). The paint is not
// in it.
void BM_HistoryChartUpdate(benchmark::State& state)
{
    EnsureApplication();  // the text's font
    velk::ReadingHistory history;
    std::int64_t now = 1'800'000'000'000;
    int i = 0;
    for (; i < static_cast<int>(velk::kHistoryCapacity); ++i) history.Append(Next(now, i));
    velk::HistoryChart chart;
    chart.Resize(900, 480);
    velk::HistoryView view;
    view.spanMs = velk::kHistorySpans[static_cast<std::size_t>(state.range(0))];
    chart.SetView(view);
    chart.Update(history, now);
    for (auto _ : state) {
        history.Append(Next(now, i++));
        chart.Update(history, now);
        benchmark::DoNotOptimize(chart.TakeDamage());
    }
    state.counters["whole drawings"] = chart.WholeDrawings();
}
BENCHMARK(BM_HistoryChartUpdate)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// span: index into the window's spans (0: 30 s, 1: 2 min, 3: 1 h).
void BM_HistoryWindowOpen(benchmark::State& state)
{
    EnsureApplication();
    QTemporaryDir dir;
    velk::ReadingHistory history;
    std::int64_t now = 1'800'000'000'000;
    velk::CHistoryWindow window(history, (dir.path() + "/velk.INI").toStdString(), nullptr);
    window.SetClock([&now] { return now; });
    window.ShowRestored();
    // The span as its list would choose it.
    window.GetDlgItem(velk::IDC_HIST_SPAN)->SendMessage(velk::CB_SETCURSEL, static_cast<velk::WPARAM>(state.range(0)));
    window.OnViewChanged();
    int i = 0;
    // An hour's readings first, so that the ring is full as after a long run.
    for (; i < static_cast<int>(velk::kHistoryCapacity); ++i) history.Append(Next(now, i));
    window.Refresh();
    QApplication::processEvents();
    for (auto _ : state) {
        const ReadingRecord r = Next(now, i++);
        history.Append(r);
        window.OnReading(r);
        QApplication::processEvents();  // the paint of what changed
    }
    state.counters["whole drawings"] = window.Chart().WholeDrawings();
}
BENCHMARK(BM_HistoryWindowOpen)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
