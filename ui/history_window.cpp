// SPDX-License-Identifier: MIT
#include "ui/history_window.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/application.h"
#include "platform/canvas.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/picture_file.h"
#include "res/resource.h"
#include "sensor/record_csv.h"
#include "sensor/record_file.h"
#include "settings/profile.h"
#include "ui/window_text.h"

namespace velk {

namespace {

constexpr const char* kSection = "History";
constexpr const char* kPlacementKey = "Window";
constexpr UINT_PTR kRefreshTimer = 1;
// The chart and the statistics are refreshed once a second while the window is shown.
constexpr UINT kRefreshMs = 1000;
constexpr int kRefitEvery = 10;  // refreshes between fits of an automatic scale
constexpr int kStatisticsColumns = 6;
constexpr std::uint32_t kSelectionTint = 0x28005AC8u;  // translucent blue over the plot
constexpr std::uint32_t kFocusColour = RgbPixel(48, 140, 198);

// clang-format off
const MessageMapEntry<CHistoryWindow> kHistoryMessageMap[] = {
    {WM_COMMAND,     CBN_SELCHANGE, IDC_HIST_SPAN,      &CHistoryWindow::OnViewChanged},
    {WM_COMMAND,     CBN_SELCHANGE, IDC_HIST_SCALE,     &CHistoryWindow::OnViewChanged},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_RELATIVE,  &CHistoryWindow::OnViewChanged},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_TRACE_FIRST + 0, &CHistoryWindow::OnViewChanged},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_TRACE_FIRST + 1, &CHistoryWindow::OnViewChanged},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_TRACE_FIRST + 2, &CHistoryWindow::OnViewChanged},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_TRACE_FIRST + 3, &CHistoryWindow::OnViewChanged},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_TRACE_FIRST + 4, &CHistoryWindow::OnViewChanged},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_TRACE_FIRST + 5, &CHistoryWindow::OnViewChanged},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_TRACE_FIRST + 6, &CHistoryWindow::OnViewChanged},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_PAUSE,     &CHistoryWindow::OnPauseClicked},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_TAKE_REF,  &CHistoryWindow::OnTakeReference},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_SAVE_REF,  &CHistoryWindow::OnSaveReference},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_LOAD_REF,  &CHistoryWindow::OnLoadReference},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_EXPORT_CSV, &CHistoryWindow::OnExportCsv},
    {WM_COMMAND,     BN_CLICKED,    IDC_HIST_SAVE_CHART, &CHistoryWindow::OnSaveChart},
    {WM_TIMER,       0, kFromWindow,      &CHistoryWindow::OnTimer},
    {WM_SIZE,        0, kFromWindow,      &CHistoryWindow::OnSize},
    {WM_DESTROY,     0, kFromWindow,      &CHistoryWindow::OnDestroy},
    {WM_PAINT,       0, IDC_HIST_CHART,   &CHistoryWindow::OnChartPaint},
    {WM_SIZE,        0, IDC_HIST_CHART,   &CHistoryWindow::OnChartSize},
    {WM_LBUTTONDOWN, 0, IDC_HIST_CHART,   &CHistoryWindow::OnChartLButtonDown},
    {WM_MOUSEMOVE,   0, IDC_HIST_CHART,   &CHistoryWindow::OnChartMouseMove},
    {WM_LBUTTONUP,   0, IDC_HIST_CHART,   &CHistoryWindow::OnChartLButtonUp},
    {WM_MOUSELEAVE,  0, IDC_HIST_CHART,   &CHistoryWindow::OnChartMouseLeave},
    {WM_KEYDOWN,     0, IDC_HIST_CHART,   &CHistoryWindow::OnChartKeyDown},
    {WM_SETFOCUS,    0, IDC_HIST_CHART,   &CHistoryWindow::OnChartSetFocus},
    {WM_KILLFOCUS,   0, IDC_HIST_CHART,   &CHistoryWindow::OnChartKillFocus},
};
// clang-format on

// The chart grows with the window; what is under it follows its bottom edge.
const LayoutRule kHistoryLayout[] = {
    {IDC_HIST_CHART, 0, 0, 1, 1},
    {IDC_HIST_CURSOR_LABEL, 0, 1, 0, 0},
    {IDC_HIST_CURSOR, 0, 1, 1, 0},
    {IDC_HIST_STATS_CAPTION, 0, 1, 1, 0},
    {IDC_HIST_STATS_LABEL, 0, 1, 0, 0},
    {IDC_HIST_STATS, 0, 1, 1, 0},
    {IDC_HIST_COUNT_LABEL, 0, 1, 0, 0},
    {IDC_HIST_REF_COUNT, 0, 1, 0, 0},
    {IDC_HIST_REF_SPIN, 0, 1, 0, 0},
    {IDC_HIST_TAKE_REF, 0, 1, 0, 0},
    {IDC_HIST_SAVE_REF, 0, 1, 0, 0},
    {IDC_HIST_LOAD_REF, 0, 1, 0, 0},
    {IDC_HIST_REF_TEXT, 0, 1, 1, 0},
    {IDC_HIST_EXPORT_CSV, 0, 1, 0, 0},
    {IDC_HIST_SAVE_CHART, 0, 1, 0, 0},
};

// The window's first size on a screen that has room, in pixels.
constexpr int kHistoryFirstWidth = 760;
constexpr int kHistoryFirstHeight = 620;

// The time of day of a record, to the millisecond.
std::string TimeOfDay(const ReadingRecord& r)
{
    const std::string iso = FormatLocalTime(r.time);
    // Twelve characters from offset 11 are hh:mm:ss.mmm; a shorter text is shown whole.
    return iso.size() >= 23 ? iso.substr(11, 12) : iso;
}

// The window's clock, read through clock_ by ViewEnd.
std::int64_t NowMs() { return MillisecondsSinceEpoch(std::chrono::system_clock::now()); }

// Trace check boxes have consecutive ids in channel order, which the seven entries of the message
// map rely on.
int TraceId(HistoryChannel c) { return IDC_HIST_TRACE_FIRST + static_cast<int>(Index(c)); }

bool Checked(const CDialog& dialog, int id)
{
    const CWnd* box = dialog.GetDlgItem(id);
    // A missing control counts as unchecked.
    return box != nullptr && const_cast<CWnd*>(box)->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

int Selected(const CDialog& dialog, int id)
{
    CWnd* combo = dialog.GetDlgItem(id);
    // A missing control gives -1, as does a combo box with no selection; ApplyView clamps the
    // index.
    return combo != nullptr ? static_cast<int>(combo->SendMessage(CB_GETCURSEL)) : -1;
}

}  // namespace

std::optional<CRect> ParsePlacement(const std::string& text)
{
    int x = 0, y = 0, w = 0, h = 0;
    char end = 0;
    // The trailing %c catches anything after the fourth number: "10,20,800,600" gives 4 and is
    // taken, "10,20,800,600 " gives 5 and is refused.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &x, &y, &w, &h, &end) != 4) return std::nullopt;
    // Only the size is checked here; whether the place is on a screen is checked by ShowRestored.
    if (w < 100 || h < 100 || w > 20000 || h > 20000) return std::nullopt;
    // Width and height become the right and bottom edges: "10,20,800,600" gives {10, 20, 810,
    // 620}.
    return CRect{x, y, x + w, y + h};
}

CHistoryWindow::CHistoryWindow(const ReadingHistory& history, std::string profilePath, CWnd* owner)
    : CDialog(IDD_LEVEL_HISTORY, owner), history_(history), profilePath_(std::move(profilePath)), clock_(NowMs)
{
}

CHistoryWindow::~CHistoryWindow()
{
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CHistoryWindow::OnWindowMessage(Message& msg) { return DispatchThroughMap(*this, kHistoryMessageMap, msg); }

void CHistoryWindow::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Binds m_stats to the statistics list control.
    DDX_Control(pDX, IDC_HIST_STATS, m_stats);
}

BOOL CHistoryWindow::OnInitDialog()
{
    CDialog::OnInitDialog();
    CWnd* span = GetDlgItem(IDC_HIST_SPAN);
    // The entries' order must match kHistorySpans, which ApplyView indexes by the selection
    // clamped to 0..3.
    for (const char* text : {"30 秒", "2 分", "10 分", "1 時間"})
        span->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    span->SendMessage(CB_SETCURSEL, kDefaultSpanIndex);
    CWnd* scale = GetDlgItem(IDC_HIST_SCALE);
    for (const char* text : {"固定", "自動"}) scale->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    scale->SendMessage(CB_SETCURSEL, 0);
    for (HistoryChannel c : kHistoryChannels) {
        CWnd* box = GetDlgItem(TraceId(c));
        // The channel's label with the digit of its index plus one as mnemonic, the first channel
        // taking &1.
        const std::string text = std::string(ChannelLabel(c)) + "(&" + std::to_string(Index(c) + 1) + ")";
        box->SetWindowText(text.c_str());
        box->SendMessage(BM_SETCHECK, BST_CHECKED);
        box->SetTextColor(ChannelColour(c));
    }

    m_stats.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    CRect table;
    m_stats.GetClientRect(&table);
    const int nameWidth = DluToPixelsX(36);
    // The value columns share what the name column leaves, each at least 40 pixels.
    const int valueWidth = std::max(40, (table.Width() - nameWidth) / kStatisticsColumns);
    m_stats.InsertColumn(0, "", LVCFMT_LEFT, nameWidth);
    int col = 1;
    // Six headings after the name; the last is column kStatisticsColumns, which UpdateComparison
    // writes.
    for (const char* heading : {"平均", "標準偏差", "最小", "最大", "基準", "基準比・差"})
        m_stats.InsertColumn(col++, heading, LVCFMT_RIGHT, valueWidth);
    for (HistoryChannel c : kHistoryChannels) {
        std::string name = ChannelLabel(c);
        // Saturation and value are listed in percent; hue keeps its own unit.
        if (c == HistoryChannel::Saturation || c == HistoryChannel::Value) name += " (%)";
        m_stats.InsertItem(static_cast<int>(Index(c)), name.c_str());
    }

    CWnd* spin = GetDlgItem(IDC_HIST_REF_SPIN);
    // The spin box allows 1 to 100000, the same range OnTakeReference accepts.
    spin->SendMessage(UDM_SETRANGE32, 1, 100000);
    SetDlgItemText(IDC_HIST_REF_COUNT, std::to_string(kDefaultReferenceCount).c_str());

    layout_.Capture(*this, kHistoryLayout);
    // The chart's first size; it follows its control's WM_SIZE from then on.
    CRect area;
    GetDlgItem(IDC_HIST_CHART)->GetClientRect(&area);
    // The chart gets its first size before ApplyView so that the first drawing has a picture.
    chart_.Resize(area.Width(), area.Height());
    ApplyView();
    UpdateReferenceText();
    UpdateCursorText();
    return TRUE;
}

bool CHistoryWindow::IsShown() const { return m_hWnd != nullptr && IsWindowVisible(); }

void CHistoryWindow::ShowRestored()
{
    // The window is created on first showing; if that fails nothing is shown.
    if (m_hWnd == nullptr && !Create()) return;
    // Placement, timer and drawing happen only when a hidden window is shown; a visible one is
    // just restored and brought forward.
    if (!IsWindowVisible()) {
        const Profile profile{std::filesystem::path(profilePath_)};
        const auto place = ParsePlacement(profile.GetString(kSection, kPlacementKey, ""));
        // A saved place is used only if it is on a screen; otherwise the first showing gets the
        // default size and later ones keep where the window was.
        if (place && IsRectOnScreen(*place)) {
            SetNormalRect(*place);
        } else if (!placed_) {
            CRect r;
            GetNormalRect(&r);
            r.right = r.left + kHistoryFirstWidth;
            r.bottom = r.top + kHistoryFirstHeight;
            SetNormalRect(r);
        }
        // From here on SavePlacement writes the window's place.
        placed_ = true;
        ShowWindow(SW_SHOW);
        SetTimer(kRefreshTimer, kRefreshMs);
        RedrawChart();
        UpdateStatistics();
    }
    ShowWindow(SW_RESTORE);
    SetForegroundWindow();
}

void CHistoryWindow::SavePlacement()
{
    // A window never placed writes nothing, so the stored place is not overwritten.
    if (m_hWnd == nullptr || !placed_) return;
    CRect g;
    if (!GetNormalRect(&g)) return;
    // The "x,y,width,height" form that ParsePlacement reads back.
    const std::string text = std::to_string(g.left) + "," + std::to_string(g.top) + "," + std::to_string(g.Width()) +
                             "," + std::to_string(g.Height());
    WriteString(profilePath_, kSection, kPlacementKey, text);
}

// Closing hides: the reference, the view and the place stay for the next time.
void CHistoryWindow::OnCancel()
{
    SavePlacement();
    // Hidden, the window stops its timer; OnReading also stops early while it is hidden.
    KillTimer(kRefreshTimer);
    ShowWindow(SW_HIDE);
}

void CHistoryWindow::OnDestroy()
{
    SavePlacement();
    CDialog::OnDestroy();
}

void CHistoryWindow::OnTimer(UINT_PTR id)
{
    if (id != kRefreshTimer) {
        CDialog::OnTimer(id);
        return;
    }
    // Update refits an automatic scale only when a reading leaves it or the picture is drawn whole
    // for another reason; a whole drawing every tenth refresh lets the scale narrow again.
    if (view_.autoScale && ++refreshes_ % kRefitEvery == 0) chart_.Invalidate();
    Refresh();
}

void CHistoryWindow::OnSize(UINT /*type*/, int cx, int cy) { layout_.Apply(cx, cy); }

void CHistoryWindow::OnViewChanged() { ApplyView(); }

void CHistoryWindow::OnPauseClicked()
{
    paused_ = Checked(*this, IDC_HIST_PAUSE);
    // The paused view keeps the end of the picture as last drawn.
    if (paused_) pausedEnd_ = chart_.EndMs();
    RedrawChart();
    UpdateStatistics();
}

void CHistoryWindow::ApplyView()
{
    // A missing or unselected combo gives -1, clamped to the first span.
    view_.spanMs = kHistorySpans[std::clamp(Selected(*this, IDC_HIST_SPAN), 0, 3)];
    // The second entry of the scale combo selects the automatic scale.
    view_.autoScale = Selected(*this, IDC_HIST_SCALE) == 1;
    view_.relative = Checked(*this, IDC_HIST_RELATIVE);
    for (HistoryChannel c : kHistoryChannels) view_.shown[Index(c)] = Checked(*this, TraceId(c));
    chart_.SetView(view_);
    RedrawChart();
    UpdateStatistics();
}

std::int64_t CHistoryWindow::ViewEnd() const
{
    if (paused_) return pausedEnd_;
    const std::int64_t now = clock_();
    // An empty history ends the view now.
    const std::int64_t latest = history_.empty() ? now : history_.back().atMs;
    // A silent board: time goes on, and the gap shows as it grows.
    return now - latest > kHistoryGap.count() ? now : latest;
}

void CHistoryWindow::RepaintChart(const CRect* part)
{
    // RedrawChart passes null for the whole area; Refresh and OnReading pass only the damage.
    if (CWnd* area = GetDlgItem(IDC_HIST_CHART)) area->InvalidateRect(part, FALSE);
}

void CHistoryWindow::RedrawChart()
{
    chart_.Invalidate();
    // Invalidating first makes this Update draw the picture whole.
    chart_.Update(history_, ViewEnd());
    UpdateCursorText();
    RepaintChart(nullptr);
}

void CHistoryWindow::Refresh()
{
    // Paused, the picture stays, but the statistics and the cursor text still follow the growing
    // history.
    if (!paused_) {
        chart_.Update(history_, ViewEnd());
        const CRect damage = chart_.TakeDamage();
        // Only the part the chart reports as changed is repainted.
        if (!damage.IsRectEmpty()) RepaintChart(&damage);
    }
    UpdateStatistics();
    UpdateCursorText();
}

void CHistoryWindow::OnReading(const ReadingRecord& record)
{
    // Every reading goes to the taker, shown or not; it returns a reference once enough readings
    // are taken.
    if (auto reference = taker_.Add(record)) {
        view_.reference = std::move(reference);
        chart_.SetView(view_);
        // A relative view depends on the reference, so a shown chart is redrawn with the new one.
        if (IsShown()) RedrawChart();
        UpdateReferenceText();
        UpdateStatistics();
    } else if (taker_.Active()) {
        UpdateReferenceText();
    }
    if (!IsShown()) return;
    // The comparison with the reference follows each reading, even when paused.
    UpdateComparison(&record);
    if (paused_) return;
    chart_.Update(history_, ViewEnd());
    const CRect damage = chart_.TakeDamage();
    if (!damage.IsRectEmpty()) RepaintChart(&damage);
    // The cursor's values change only when there is a cursor.
    if (cursorX_) UpdateCursorText();
}

// ---- the chart on screen: the picture, the selection and the cursor over it

void CHistoryWindow::OnChartSize(UINT /*type*/, int cx, int cy)
{
    // The picture follows the control's size and is drawn again at once.
    chart_.Resize(cx, cy);
    RedrawChart();
}

// The picture as drawn; the selection, the cursor and the focus over it are
// the screen's alone, drawn on a copy of the parts being painted.
void CHistoryWindow::OnChartPaint()
{
    CWnd* area = GetDlgItem(IDC_HIST_CHART);
    CPaintDC dc(area);
    const Surface& picture = chart_.Image();
    const CRect whole{0, 0, picture.Width(), picture.Height()};
    std::vector<CRect> parts;
    for (const CRect& r : dc.UpdateRects()) {
        CRect part;
        if (part.IntersectRect(r, whole)) parts.push_back(part);
    }
    const bool focus = area->HasFocus();
    // With nothing over the picture, the updated parts are copied straight from it.
    if (!selection_ && !cursorX_ && !focus) {
        for (const CRect& part : parts) dc.DrawSurface(part.left, part.top, picture, part);
        return;
    }
    // Only the updated parts are copied into the overlay, so the rest of it may be stale but is
    // never shown.
    overlay_.Resize(picture.Width(), picture.Height());
    if (overlay_.IsNull()) return;
    for (const CRect& part : parts)
        for (int y = part.top; y < part.bottom; ++y)
            std::copy(picture.Row(y) + part.left, picture.Row(y) + part.right, overlay_.Row(y) + part.left);
    {
        Canvas canvas(overlay_);
        const CRect level = chart_.LevelPanel();
        // The overlay spans both panels and the gap between them.
        const CRect plot{level.left, level.top, level.right, chart_.ColourPanel().bottom};
        if (const auto sel = selection_) {
            // The selection's times become clamped columns; a selection scrolled wholly out of
            // view gives a > b and is not drawn.
            const int a = std::max(plot.left, chart_.XAt(sel->first));
            const int b = std::min(plot.right - 1, chart_.XAt(sel->second));
            if (a <= b) canvas.FillRect(CRect{a, plot.top, b + 1, plot.bottom}, kSelectionTint);
        }
        if (const auto x = cursorX_) {
            canvas.SetPen(RgbPixel(0, 0, 0), 1, PenStyle::Dash);
            canvas.DrawLine(*x, plot.top, *x, plot.bottom - 1);
        }
        if (focus) {
            canvas.SetPen(kFocusColour, 1, PenStyle::Dot);
            canvas.SetNoBrush();
            // A dotted frame around the whole picture while the chart has the keyboard focus.
            canvas.DrawRect(whole);
        }
    }
    for (const CRect& part : parts) dc.DrawSurface(part.left, part.top, overlay_, part);
}

int CHistoryWindow::ClampX(int x) const
{
    const CRect plot = chart_.LevelPanel();
    // Keeps the cursor and selection columns within the plot.
    return std::clamp(x, plot.left, plot.right - 1);
}

void CHistoryWindow::SelectColumns(int a, int b)
{
    const std::int64_t from = chart_.TimeAt(std::min(a, b));
    // The selection ends at the last millisecond of its right column: with 172 ms per pixel,
    // columns 100 and 90 run from TimeAt(90) to TimeAt(100) + 171.
    const std::int64_t to = chart_.TimeAt(std::max(a, b)) + static_cast<std::int64_t>(chart_.MsPerPixel()) - 1;
    SetSelection(std::make_pair(from, to));
}

void CHistoryWindow::OnChartLButtonDown(UINT /*flags*/, CPoint point)
{
    // The press sets the anchor of a drag and takes the focus, so the keys then move the cursor.
    anchor_ = ClampX(point.x);
    dragging_ = true;
    if (CWnd* area = GetDlgItem(IDC_HIST_CHART)) area->SetFocus();
    SetCursorX(anchor_);
}

void CHistoryWindow::OnChartMouseMove(UINT /*flags*/, CPoint point)
{
    const int x = ClampX(point.x);
    SetCursorX(x);
    // A drag of fewer than 3 pixels is not yet a selection.
    if (dragging_ && std::abs(x - anchor_) >= 3) SelectColumns(anchor_, x);
}

void CHistoryWindow::OnChartLButtonUp(UINT /*flags*/, CPoint point)
{
    if (!dragging_) return;
    dragging_ = false;
    const int x = ClampX(point.x);
    // A drag of 3 pixels or more keeps the selection made while moving.
    if (std::abs(x - anchor_) < 3) SetSelection(std::nullopt);  // a click: back to the visible span
}

void CHistoryWindow::OnChartMouseLeave()
{
    CWnd* area = GetDlgItem(IDC_HIST_CHART);
    // With the focus, the cursor stays when the pointer leaves, so the keys can go on moving it.
    if (area != nullptr && !area->HasFocus()) SetCursorX(std::nullopt);
}

void CHistoryWindow::OnChartKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    const CRect plot = chart_.LevelPanel();
    // Without a cursor, keys start from the rightmost column.
    const int current = cursorX_.value_or(plot.right - 1);
    // The high bit of GetKeyState is set while the key is down; Ctrl moves 10 columns at a time.
    const int step = (GetKeyState(VK_CONTROL) & 0x8000) != 0 ? 10 : 1;
    int x = current;
    switch (nChar) {
    case VK_LEFT: x -= step; break;
    case VK_RIGHT: x += step; break;
    // Page Up and Page Down move a tenth of the plot width.
    case VK_PRIOR: x -= plot.Width() / 10; break;
    case VK_NEXT: x += plot.Width() / 10; break;
    case VK_HOME: x = plot.left; break;
    case VK_END: x = plot.right - 1; break;
    case VK_ESCAPE:
        // A selection goes first; without one, Escape closes the window.
        if (selection_) SetSelection(std::nullopt);
        else CDialog::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    // Other keys go to the dialog.
    default: CDialog::OnKeyDown(nChar, nRepCnt, nFlags); return;
    }
    x = ClampX(x);
    // Shift extends a selection from the column where the first shifted move started; a move
    // without Shift drops that anchor but keeps the selection.
    if ((GetKeyState(VK_SHIFT) & 0x8000) != 0) {
        if (!keyAnchor_) keyAnchor_ = current;
        SelectColumns(*keyAnchor_, x);
    } else {
        keyAnchor_.reset();
    }
    SetCursorX(x);
}

void CHistoryWindow::OnChartSetFocus()
{
    // Taking the focus places a cursor at the right edge when there is none.
    if (!cursorX_) SetCursorX(chart_.LevelPanel().right - 1);
    RepaintChart(nullptr);
}

void CHistoryWindow::OnChartKillFocus() { RepaintChart(nullptr); }

void CHistoryWindow::SetCursorX(std::optional<int> x)
{
    cursorX_ = x;
    UpdateCursorText();
    // The whole chart is repainted, as the old cursor line may lie anywhere.
    RepaintChart(nullptr);
}

void CHistoryWindow::SetSelection(std::optional<std::pair<std::int64_t, std::int64_t>> span)
{
    selection_ = span;
    UpdateStatistics();
    RepaintChart(nullptr);
}

// ---- statistics, the reference and the cursor's text

void CHistoryWindow::UpdateStatistics()
{
    // Without a selection, the statistics cover the visible span, from the first plot column to
    // the end of the picture.
    std::int64_t from = chart_.TimeAt(chart_.LevelPanel().left);
    std::int64_t to = chart_.EndMs();
    if (selection_) {
        from = selection_->first;
        to = selection_->second;
    }
    // statsRange_ is a half-open index range; the caption reads its first and last readings.
    statsRange_ = history_.Between(from, to);
    statistics_ = DescribeSpan(history_, statsRange_.first, statsRange_.second);
    if (m_hWnd == nullptr) return;
    const std::size_t n = statsRange_.second - statsRange_.first;
    std::string caption = selection_ ? "選択範囲の統計" : "表示範囲の統計";
    if (n > 0)
        caption += ": " + std::to_string(n) + " 個 (" + TimeOfDay(history_[statsRange_.first].record) + " - " +
                   TimeOfDay(history_[statsRange_.second - 1].record) + ")";
    else
        caption += ": ﾃﾞｰﾀなし";
    SetDlgItemText(IDC_HIST_STATS_CAPTION, caption.c_str());
    for (HistoryChannel c : kHistoryChannels) {
        const int row = static_cast<int>(Index(c));
        const SeriesStatistics& s = statistics_[Index(c)];
        const bool any = s.count > 0;
        // Five cells per row; the sixth, the comparison, is written by UpdateComparison.
        const std::string cells[] = {any ? FixedText(s.mean, 2) : "", any ? FixedText(s.standardDeviation, 2) : "",
                                     any ? FixedText(s.minimum, 2) : "", any ? FixedText(s.maximum, 2) : "",
                                     view_.reference ? FixedText(view_.reference->mean[Index(c)], 2) : ""};
        // Only changed cells are written, so unchanged ones are not rewritten at every refresh.
        for (int col = 0; col < 5; ++col)
            if (m_stats.GetItemText(row, col + 1) != cells[col]) m_stats.SetItemText(row, col + 1, cells[col].c_str());
    }
    // The comparison is against the latest reading, or empty with no history.
    UpdateComparison(history_.empty() ? nullptr : &history_.back().record);
}

void CHistoryWindow::UpdateComparison(const ReadingRecord* latest)
{
    if (m_hWnd == nullptr) return;
    for (HistoryChannel c : kHistoryChannels) {
        std::string text;
        if (latest != nullptr && view_.reference) {
            const double v = RelativeToReference(ChannelValue(*latest, c), c, *view_.reference);
            // Levels read as percent of the reference with one decimal; hue, saturation and value
            // as a difference with two, zero and positive finite ones signed with a plus.
            text = IsLevel(c) ? FixedText(v, 1) + " %" : (std::isfinite(v) && v >= 0 ? "+" : "") + FixedText(v, 2);
        }
        const int row = static_cast<int>(Index(c));
        if (m_stats.GetItemText(row, kStatisticsColumns) != text) m_stats.SetItemText(row, kStatisticsColumns, text.c_str());
    }
}

void CHistoryWindow::UpdateReferenceText()
{
    if (m_hWnd == nullptr) return;
    std::string text;
    if (taker_.Active())
        text = "基準: 取得中 " + std::to_string(taker_.Taken()) + "/" + std::to_string(taker_.Target());
    else if (view_.reference)
        text = "基準: " + std::to_string(view_.reference->count) + " 個の平均 (" + view_.reference->taken + ")";
    else
        text = "基準: なし";
    // Its text grows when a reference is set; the window keeps its width and
    // the whole text is also its tooltip.
    CWnd* label = GetDlgItem(IDC_HIST_REF_TEXT);
    label->SetWindowText(text.c_str());
    label->SetToolTip(text);
}

void CHistoryWindow::UpdateCursorText()
{
    std::string text;
    if (!cursorX_) {
        text = "(ﾁｬｰﾄにﾎﾟｲﾝﾀかｷｰでｶｰｿﾙを置くと値を表示)";
    } else {
        // Half a column is added so that the nearest reading is sought from the column's middle:
        // with 172 ms per pixel, 86 ms after its start.
        const std::int64_t at = chart_.TimeAt(*cursorX_) + static_cast<std::int64_t>(chart_.MsPerPixel()) / 2;
        const std::size_t i = history_.Nearest(at);
        // A nearest reading further than kHistoryGap away shows no data, so a cursor in a gap
        // shows no values from elsewhere.
        if (i >= history_.size() || std::llabs(history_[i].atMs - at) > kHistoryGap.count()) {
            text = "ﾃﾞｰﾀなし";
        } else {
            const ReadingRecord& r = history_[i].record;
            text = TimeOfDay(r);
            for (HistoryChannel c : kHistoryChannels) {
                // Levels are whole numbers; hue, saturation and value have two decimals.
                const int decimals = IsLevel(c) ? 0 : 2;
                text += std::string("  ") + ChannelLabel(c) + " " + FixedText(ChannelValue(r, c), decimals);
                if (c == HistoryChannel::Saturation || c == HistoryChannel::Value) text += "%";
            }
        }
    }
    // The control is set only when its text changes.
    if (text == cursorText_ || m_hWnd == nullptr) return;
    cursorText_ = text;
    SetDlgItemText(IDC_HIST_CURSOR, text.c_str());
    // The chart's accessible description carries the same text.
    if (CWnd* area = GetDlgItem(IDC_HIST_CHART)) area->SetAccessibleDescription(text);
}

// ---- files

void CHistoryWindow::Fail(const std::string& text) { MessageBox(text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION); }

void CHistoryWindow::OnTakeReference()
{
    const std::string typed = GetDlgItemText(IDC_HIST_REF_COUNT);
    char* end = nullptr;
    const long count = std::strtol(typed.c_str(), &end, 10);
    // The whole text must be a decimal number from 1 to 100000: "12a" stops strtol early and is
    // refused.
    if (typed.empty() || *end != '\0' || count < 1 || count > 100000) {
        Fail("1 から 100000 までの整数を入力してください。");
        GetDlgItem(IDC_HIST_REF_COUNT)->SetFocus();
        return;
    }
    // The reference is completed later, in OnReading, after that many readings.
    taker_.Start(static_cast<int>(count));
    UpdateReferenceText();
}

void CHistoryWindow::OnSaveReference()
{
    if (!view_.reference) {
        Fail("基準がありません。");
        return;
    }
    FileDialogRequest request{m_hWnd, true, true, "基準を保存", "基準 (*.json)", "json"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << ReferenceToJson(*view_.reference);
    // Flushing before the test makes a failed write show in the stream's state.
    out.flush();
    if (!out) Fail("ﾌｧｲﾙ " + *path + " に書き込めません。\n" + std::strerror(errno));
}

void CHistoryWindow::OnLoadReference()
{
    FileDialogRequest request{m_hWnd, false, true, "基準を読込", "基準 (*.json)", "json"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        Fail("ﾌｧｲﾙ " + *path + " を開けません。\n" + std::strerror(errno));
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    auto reference = ReferenceFromJson(text.str(), &why);
    if (!reference) {
        Fail("ﾌｧｲﾙ " + *path + " は読めません。\n" + why);
        return;
    }
    // A reference being taken is cancelled, so its completion does not replace the loaded one.
    taker_.Cancel();
    view_.reference = std::move(reference);
    chart_.SetView(view_);
    RedrawChart();
    UpdateReferenceText();
    UpdateStatistics();
}

void CHistoryWindow::OnExportCsv()
{
    FileDialogRequest request{m_hWnd, true, true, "CSV出力", "CSV (*.csv)", "csv"};
    const auto path = AskFileName(request);
    if (!path) return;
    // The file dialog asked before an existing file is replaced.
    std::string reason;
    std::FILE* out = OpenRecordFile(*path, RecordFileMode::Replace, nullptr, &reason);
    if (out == nullptr) {
        Fail("ﾌｧｲﾙ " + *path + " を開けません。\n" + reason);
        return;
    }
    // The file holds the visible span, not the selection.
    const auto [first, last] = history_.Between(chart_.TimeAt(chart_.LevelPanel().left), chart_.EndMs());
    bool ok = true;
    std::string why;
    {
        CsvWriter writer(out);
        ok = writer.WriteHeader();
        // Writing stops at the first record that fails.
        for (std::size_t i = first; ok && i < last; ++i) ok = writer.Write(history_[i].record);
        if (!ok) why = writer.ErrorText();
    }
    // A failed close is reported only when the writing itself went well, so the first error is the
    // one shown.
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) Fail("ﾌｧｲﾙ " + *path + " に書き込めません。\n" + why);
}

void CHistoryWindow::OnSaveChart()
{
    FileDialogRequest request{m_hWnd, true, true, "ﾁｬｰﾄを保存", "PNG (*.png)", "png"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::string reason;
    // The saved picture is the chart as drawn, without the selection, the cursor or the focus
    // frame.
    if (!SavePicturePng(chart_.Image(), *path, &reason))
        Fail("ﾌｧｲﾙ " + *path + " に書き込めません。" + (reason.empty() ? "" : "\n" + reason));
}

}  // namespace velk
