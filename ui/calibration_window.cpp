// SPDX-License-Identifier: MIT
#include "ui/calibration_window.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/file_dialog.h"
#include "res/resource.h"
#include "sensor/calibration_csv.h"
#include "ui/calibration_text.h"
#include "ui/window_text.h"

namespace velk {

namespace {

// One header for each CalibrationColumn, in its order; the static_assert keeps the two counts
// equal, since ShowTable sizes its row texts from this array.
const char* const kHeaders[] = {"名前", "既知値", "R", "G", "B", "C", "残差ΔE00", "交差検証ΔE00", "標準偏差"};
static_assert(std::size(kHeaders) == static_cast<std::size_t>(CalibrationColumn::Count));

// Labels of the three value fields: these for samples (kind index other than 1), kLightLabels for
// light sources (index 1). Entered strips the trailing colon when it names a field in a message.
const char* const kSampleLabels[] = {"X:", "Y:", "Z:"};
const char* const kLightLabels[] = {"x:", "y:", "lux:"};

int Column(CalibrationColumn c) { return static_cast<int>(c); }

// Like FixedNumber in the calibration texts: %.*f with the given number of decimals.
std::string Number(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A light source shows x and y to four decimals and lux with %.6g, e.g. "x 0.3127  y 0.3290  1000
// lx"; a sample shows X, Y and Z to three decimals.
std::string KnownText(const CalibrationReference& r)
{
    if (r.sourceXy) {
        char lux[64];
        std::snprintf(lux, sizeof lux, "%.6g", r.sourceLux);
        return "x " + Number(r.sourceXy->x, 4) + "  y " + Number(r.sourceXy->y, 4) + "  " + lux + " lx";
    }
    return "X " + Number(r.known.X, 3) + "  Y " + Number(r.known.Y, 3) + "  Z " + Number(r.known.Z, 3);
}

// What the session does not know of the conditions, each with where it is set.
std::optional<std::string> MissingConditions(const KnownConditions& known)
{
    // Only the two conditions the board cannot report are listed; CAP and INT are read from the
    // board instead. Each line ends in a newline and pop_back drops the last one so the list sits
    // inside the message. Empty means both are known and gives nullopt.
    std::string missing;
    if (!known.ledLevel) missing += "・LEDﾚﾍﾞﾙ (ｽﾗｲﾀﾞｰ)\n";
    if (!known.offsetMode) missing += "・ｵﾌｾｯﾄﾓｰﾄﾞ (ﾁｪｯｸﾎﾞｯｸｽ)\n";
    if (missing.empty()) return std::nullopt;
    missing.pop_back();
    return missing;
}

// A file's problem as the window says it: the line and the field, where
// they are known.
std::string CsvProblemText(const ReferenceCsvProblem& problem)
{
    if (problem.line == 0) return "ﾌｧｲﾙを読めません。";
    const std::string line = std::to_string(problem.line) + "行目";
    if (!problem.column.empty())
        return line + "の " + problem.column + " 欄を基準として読めません (数でないか、範囲外か、空です)。";
    return line + "を基準として読めません (見出しの列名、欄の数、既知値を確かめてください)。";
}

// The buttons that wait while 測定 reads (it says 中止 meanwhile).
constexpr int kOtherButtons[] = {IDC_CAL_ADD,  IDC_CAL_CHANGE, IDC_CAL_REMOVE, IDC_CAL_IMPORT, IDC_CAL_FIT_BUTTON,
                                 IDC_CAL_LOAD, IDC_CAL_SAVE,   IDC_CAL_USE};

// clang-format off
const MessageMapEntry<CCalibrationWindow> kCalibrationMessageMap[] = {
    {WM_COMMAND, BN_CLICKED,      IDC_CAL_MEASURE,    &CCalibrationWindow::OnMeasure},
    {WM_COMMAND, BN_CLICKED,      IDC_CAL_ADD,        &CCalibrationWindow::OnAdd},
    {WM_COMMAND, BN_CLICKED,      IDC_CAL_CHANGE,     &CCalibrationWindow::OnChange},
    {WM_COMMAND, BN_CLICKED,      IDC_CAL_REMOVE,     &CCalibrationWindow::OnRemove},
    {WM_COMMAND, BN_CLICKED,      IDC_CAL_IMPORT,     &CCalibrationWindow::OnImport},
    {WM_COMMAND, BN_CLICKED,      IDC_CAL_FIT_BUTTON, &CCalibrationWindow::OnFit},
    {WM_COMMAND, BN_CLICKED,      IDC_CAL_LOAD,       &CCalibrationWindow::OnLoad},
    {WM_COMMAND, BN_CLICKED,      IDC_CAL_SAVE,       &CCalibrationWindow::OnSave},
    {WM_COMMAND, BN_CLICKED,      IDC_CAL_USE,        &CCalibrationWindow::OnUse},
    {WM_COMMAND, CBN_SELCHANGE,   IDC_CAL_KIND,       &CCalibrationWindow::OnKindChanged},
    {WM_NOTIFY,  LVN_ITEMCHANGED, IDC_CAL_TABLE,      &CCalibrationWindow::OnTableItemChanged},
    {WM_SIZE,    0,               kFromWindow,        &CCalibrationWindow::OnSize},
};
// clang-format on

// The table takes what the window gains; the fields and buttons follow its bottom.
const LayoutRule kCalibrationLayout[] = {
    {IDC_CAL_TABLE, 0, 0, 1, 1},
    {IDC_CAL_FIT, 0, 1, 1, 0},
    {IDC_CAL_STATUS, 0, 1, 1, 0},
    {IDC_CAL_NAME_LABEL, 0, 1, 0, 0},
    {IDC_CAL_NAME, 0, 1, 0, 0},
    {IDC_CAL_KIND_LABEL, 0, 1, 0, 0},
    {IDC_CAL_KIND, 0, 1, 0, 0},
    {IDC_CAL_VALUE_LABEL1, 0, 1, 0, 0},
    {IDC_CAL_VALUE_LABEL1 + 1, 0, 1, 0, 0},
    {IDC_CAL_VALUE_LABEL1 + 2, 0, 1, 0, 0},
    {IDC_CAL_VALUE1, 0, 1, 0, 0},
    {IDC_CAL_VALUE1 + 1, 0, 1, 0, 0},
    {IDC_CAL_VALUE1 + 2, 0, 1, 0, 0},
    {IDC_CAL_SAMPLES_LABEL, 0, 1, 0, 0},
    {IDC_CAL_SAMPLES, 0, 1, 0, 0},
    {IDC_CAL_SAMPLES_SPIN, 0, 1, 0, 0},
    {IDC_CAL_MEASURE, 0, 1, 0, 0},
    {IDC_CAL_ADD, 0, 1, 0, 0},
    {IDC_CAL_CHANGE, 0, 1, 0, 0},
    {IDC_CAL_REMOVE, 0, 1, 0, 0},
    {IDC_CAL_IMPORT, 0, 1, 0, 0},
    {IDC_CAL_FIT_BUTTON, 0, 1, 0, 0},
    {IDC_CAL_LOAD, 0, 1, 0, 0},
    {IDC_CAL_SAVE, 0, 1, 0, 0},
    {IDC_CAL_USE, 0, 1, 0, 0},
    {IDC_CAL_MODEL_LABEL, 0, 1, 0, 0},
    {IDC_CAL_MODEL, 0, 1, 0, 0},
};

// The size in pixels given to the window when it is first created; later shows keep whatever size
// it then has.
constexpr int kCalibrationFirstWidth = 760;
constexpr int kCalibrationFirstHeight = 520;
// Within the spin control's range of 1 to 1000 set in OnInitDialog.
constexpr int kDefaultSamples = 20;

}  // namespace

// The session is held by reference and must outlive the window. The two callbacks are moved in and
// called from OnUse and OnMeasure.
CCalibrationWindow::CCalibrationWindow(BoardSession& session, UseCalibration use, ApplyConditions apply, CWnd* owner)
    : CDialog(IDD_CALIBRATION, owner), session_(session), use_(std::move(use)), apply_(std::move(apply))
{
}

CCalibrationWindow::~CCalibrationWindow()
{
    // A modeless window: one still open is destroyed together with its object.
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CCalibrationWindow::OnWindowMessage(Message& msg) { return DispatchThroughMap(*this, kCalibrationMessageMap, msg); }

void CCalibrationWindow::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Binds m_table to the list view so its calls reach that control.
    DDX_Control(pDX, IDC_CAL_TABLE, m_table);
}

// The layout is captured only after every control has its content and initial state, so later
// OnSize calls move controls relative to these positions. OnKindChanged then sets the value
// labels, and ShowTable fills the table and the texts.
BOOL CCalibrationWindow::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_table.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int c = 0; c < Column(CalibrationColumn::Count); ++c) {
        const bool left = c == Column(CalibrationColumn::Name) || c == Column(CalibrationColumn::Known);
        // Name starts at 60 DLU and the rest at 34; the Known column's width is replaced at once
        // by FitKnownColumn.
        const int width = c == Column(CalibrationColumn::Name) ? DluToPixelsX(60) : DluToPixelsX(34);
        m_table.InsertColumn(c, kHeaders[c], left ? LVCFMT_LEFT : LVCFMT_RIGHT, width);
    }
    FitKnownColumn();
    CWnd* kind = GetDlgItem(IDC_CAL_KIND);
    for (const char* text : {"試料 (XYZ)", "光源 (xy, lux)"}) kind->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    kind->SendMessage(CB_SETCURSEL, 0);
    // 計算's model: chosen by cross-validation, or the one named.
    CWnd* model = GetDlgItem(IDC_CAL_MODEL);
    model->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("自動 (交差検証)"));
    for (CalibrationModel m : kCalibrationModels)
        model->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ModelName(m)));
    // Index 0 is the automatic choice, so OnFit maps a selection n > 0 to kCalibrationModels[n -
    // 1].
    model->SendMessage(CB_SETCURSEL, 0);
    // The same 1 to 1000 that OnMeasure accepts.
    GetDlgItem(IDC_CAL_SAMPLES_SPIN)->SendMessage(UDM_SETRANGE32, 1, 1000);
    SetDlgItemText(IDC_CAL_SAMPLES, std::to_string(kDefaultSamples).c_str());
    layout_.Capture(*this, kCalibrationLayout);
    OnKindChanged();
    ShowTable();
    return TRUE;
}

// Created on the first show only, sized then to 760 by 520 while keeping the top-left corner of
// its normal rectangle. SW_SHOW followed by SW_RESTORE brings back a window that was hidden or
// minimized.
void CCalibrationWindow::ShowRestored()
{
    if (m_hWnd == nullptr) {
        if (!Create()) return;
        CRect r;
        GetNormalRect(&r);
        r.right = r.left + kCalibrationFirstWidth;
        r.bottom = r.top + kCalibrationFirstHeight;
        SetNormalRect(r);
    }
    ShowWindow(SW_SHOW);
    ShowWindow(SW_RESTORE);
    SetForegroundWindow();
}

// Closing only hides the window, so the table and calibration survive. A measurement in progress
// or waiting for CAP and INT is dropped, and the buttons are enabled again.
void CCalibrationWindow::OnCancel()
{
    measuring_.reset();
    pending_.reset();
    MeasuringEnded();
    ShowWindow(SW_HIDE);
}

// The table's width may change with the layout, so the Known column is refitted afterwards.
void CCalibrationWindow::OnSize(UINT /*type*/, int cx, int cy)
{
    layout_.Apply(cx, cy);
    FitKnownColumn();
}

// The known values' column takes the table's width that the others leave.
void CCalibrationWindow::FitKnownColumn()
{
    // Returns until the list control exists. Otherwise the column gets the client width minus the
    // other columns, at least 80 DLU; e.g. a 700 px client with 500 px of other columns gives it
    // 200 px.
    if (m_table.m_hWnd == nullptr) return;
    CRect client;
    m_table.GetClientRect(&client);
    int others = 0;
    for (int c = 0; c < Column(CalibrationColumn::Count); ++c)
        if (c != Column(CalibrationColumn::Known)) others += m_table.GetColumnWidth(c);
    m_table.SetColumnWidth(Column(CalibrationColumn::Known), std::max(DluToPixelsX(80), client.Width() - others));
}

int CCalibrationWindow::RowCount() const { return m_table.GetItemCount(); }

std::string CCalibrationWindow::CellText(int row, CalibrationColumn column) const
{
    return m_table.GetItemText(row, Column(column));
}

std::string CCalibrationWindow::StatusText() const { return GetDlgItemText(IDC_CAL_STATUS); }

std::string CCalibrationWindow::FitText() const { return GetDlgItemText(IDC_CAL_FIT); }

int CCalibrationWindow::KindIndex() const
{
    CWnd* kind = GetDlgItem(IDC_CAL_KIND);
    // CB_GETCURSEL gives -1 when nothing is selected; callers test only for 1, so that counts as
    // the sample kind.
    return kind != nullptr ? static_cast<int>(kind->SendMessage(CB_GETCURSEL)) : 0;
}

// Modal, owned by this window; its own message loop runs until it is dismissed.
void CCalibrationWindow::Box(const std::string& text) { MessageBox(text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION); }

// From inside the session's poll step: the box's own loop must not poll it again.
void CCalibrationWindow::BoxLater(const std::string& text)
{
    // text is captured by copy, but this is captured as a pointer, so the window object must still
    // exist when the posted call runs.
    PostCall([this, text] { Box(text); });
}

// Read references come first, then the ones still to be read; e.g. with 3 read and 2 to read, row
// 4 is toRead_[1]. row must be below the total.
const CalibrationReference& CCalibrationWindow::RowReference(std::size_t row) const
{
    const std::size_t read = calibration_.references.size();
    return row < read ? calibration_.references[row] : toRead_[row - read];
}

// The first selected row, or nullopt when nothing is selected or the table does not exist yet.
std::optional<std::size_t> CCalibrationWindow::SelectedRow() const
{
    if (m_table.m_hWnd == nullptr) return std::nullopt;
    const int row = m_table.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return std::nullopt;
    return static_cast<std::size_t>(row);
}

// Any change to the read references invalidates the fit. The conditions stay while references
// remain, because they fix what later ones must match; an empty table drops them so the next
// measurement sets new ones. The saved file no longer matches the table, so its name goes.
void CCalibrationWindow::Changed()
{
    calibration_.fit.reset();
    if (calibration_.references.empty()) calibration_.conditions.reset();
    fileName_.clear();
}

// Updates the table in place: surplus rows are deleted from the end, missing ones inserted, and a
// cell is written only when its text differs. filling_ keeps OnTableItemChanged from copying rows
// into the fields while the selection is cleared here.
void CCalibrationWindow::ShowTable(std::optional<std::size_t> select)
{
    if (m_hWnd == nullptr) return;
    const std::size_t read = calibration_.references.size();
    const int rows = static_cast<int>(read + toRead_.size());
    filling_ = true;
    const int selected = m_table.GetNextItem(-1, LVNI_SELECTED);
    if (selected >= 0) m_table.SetItemState(selected, 0, LVIS_SELECTED | LVIS_FOCUSED);
    while (m_table.GetItemCount() > rows) m_table.DeleteItem(m_table.GetItemCount() - 1);
    for (int row = 0; row < rows; ++row) {
        const CalibrationReference& r = RowReference(static_cast<std::size_t>(row));
        const bool isRead = static_cast<std::size_t>(row) < read;
        std::string texts[std::size(kHeaders)];
        texts[Column(CalibrationColumn::Name)] = r.name;
        texts[Column(CalibrationColumn::Known)] = KnownText(r);
        // Rows not yet read show 未測定 in all four channel columns.
        for (int c = 0; c < 4; ++c)
            texts[Column(CalibrationColumn::Red) + c] = isRead ? Number(r.mean[static_cast<std::size_t>(c)], 1) : "未測定";
        // residuals and crossValidation are indexed by read reference; crossValidation may be
        // empty, which leaves that column blank.
        if (isRead && calibration_.fit) {
            const auto i = static_cast<std::size_t>(row);
            texts[Column(CalibrationColumn::Residual)] = Number(calibration_.fit->residuals[i], 2);
            if (!calibration_.fit->crossValidation.empty())
                texts[Column(CalibrationColumn::CrossValidation)] = Number(calibration_.fit->crossValidation[i], 2);
        }
        // The largest channel's spread of a single reading, marked when doubtful.
        if (isRead && r.spread) {
            // The largest of the four channels' spreads; ※ marks any doubt ReferenceDoubtText
            // finds, a weak signal included.
            texts[Column(CalibrationColumn::Spread)] = Number(*std::max_element(r.spread->begin(), r.spread->end()), 2);
            if (ReferenceDoubtText(r)) texts[Column(CalibrationColumn::Spread)] += " ※";
        }
        if (row >= m_table.GetItemCount()) m_table.InsertItem(row, "");
        for (int c = 0; c < Column(CalibrationColumn::Count); ++c)
            if (m_table.GetItemText(row, c) != texts[c]) m_table.SetItemText(row, c, texts[c].c_str());
    }
    filling_ = false;
    // A selection beyond the rows, as after removing the last row, selects nothing.
    if (select && *select < static_cast<std::size_t>(rows)) {
        const int row = static_cast<int>(*select);
        m_table.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_table.EnsureVisible(row, FALSE);
    }

    std::string text;
    if (!calibration_.fit) {
        text = "計算されていません。";
    } else {
        text = FitSummaryText(*calibration_.fit);
    }
    SetDlgItemText(IDC_CAL_FIT, text.c_str());
    ShowStatus();
}

// Precedence: waiting for CAP and INT, then measuring progress, otherwise the table summary with
// its conditions and file name.
void CCalibrationWindow::ShowStatus()
{
    if (m_hWnd == nullptr) return;
    std::string text;
    if (pending_) {
        text = "CAPとINTを読み込んでいます";
    } else if (measuring_) {
        text = "測定中: " + std::to_string(measuring_->readings.Count()) + " / " + std::to_string(measuring_->readings.Wanted());
    } else {
        text = "基準 " + std::to_string(calibration_.references.size()) + "個";
        if (!toRead_.empty()) text += " (未測定 " + std::to_string(toRead_.size()) + "個)";
        if (calibration_.conditions) text += "  " + ConditionsText(*calibration_.conditions);
        if (!fileName_.empty()) text += "  ﾌｧｲﾙ: " + fileName_;
    }
    SetDlgItemText(IDC_CAL_STATUS, text.c_str());
}

void CCalibrationWindow::OnKindChanged()
{
    const char* const* labels = KindIndex() == 1 ? kLightLabels : kSampleLabels;
    for (int i = 0; i < 3; ++i) SetDlgItemText(IDC_CAL_VALUE_LABEL1 + i, labels[i]);
}

void CCalibrationWindow::OnTableItemChanged(NMHDR* header, LRESULT* /*result*/)
{
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // Only a row that newly becomes selected counts; deselection, other changes and ShowTable's
    // own changes are ignored.
    if (filling_ || (change->uChanged & LVIF_STATE) == 0) return;
    if ((change->uNewState & LVIS_SELECTED) != 0 && (change->uOldState & LVIS_SELECTED) == 0) OnSelectionChanged();
}

// The kind follows whether the reference has a source chromaticity, and the third field holds lux
// for a light source and Z for a sample.
void CCalibrationWindow::OnSelectionChanged()
{
    const auto row = SelectedRow();
    if (!row) return;
    const CalibrationReference& r = RowReference(*row);
    SetDlgItemText(IDC_CAL_NAME, r.name.c_str());
    GetDlgItem(IDC_CAL_KIND)->SendMessage(CB_SETCURSEL, r.sourceXy ? 1 : 0);
    OnKindChanged();
    const double v[3] = {r.sourceXy ? r.sourceXy->x : r.known.X, r.sourceXy ? r.sourceXy->y : r.known.Y,
                         r.sourceXy ? r.sourceLux : r.known.Z};
    for (int i = 0; i < 3; ++i) SetDlgItemText(IDC_CAL_VALUE1 + i, FormatDouble(v[i]).c_str());
}

// The name must be non-empty after trimming. Each value must parse; the first failing field is
// named and focused. LightReference or SampleReference then decides whether the values form a
// color, and a refusal is boxed with the rule for that kind. Every failure boxes and returns
// nullopt.
std::optional<CalibrationReference> CCalibrationWindow::Entered()
{
    const std::string name = TrimmedText(GetDlgItemText(IDC_CAL_NAME));
    if (name.empty()) {
        Box("基準の名前がありません。");
        return std::nullopt;
    }
    double v[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto n = ParseNumber(GetDlgItemText(IDC_CAL_VALUE1 + i));
        if (!n) {
            std::string label = GetDlgItemText(IDC_CAL_VALUE_LABEL1 + i);
            if (!label.empty() && label.back() == ':') label.pop_back();
            Box("既知値 " + label + " が数ではありません。");
            GetDlgItem(IDC_CAL_VALUE1 + i)->SetFocus();
            return std::nullopt;
        }
        v[i] = *n;
    }
    auto ref = KindIndex() == 1 ? LightReference(name, {v[0], v[1]}, v[2], nullptr)
                                : SampleReference(name, {v[0], v[1], v[2]}, nullptr);
    if (!ref)
        Box(KindIndex() == 1 ? "既知値が色ではありません。x、y は 0 以上で x + y が 1 以下、lux は 0 以上にしてください。"
                             : "既知値が色ではありません。X、Y、Z は 0 以上の数にしてください。");
    return ref;
}

// The measure button stays enabled as 中止 while reading, with the same mnemonic; the other buttons
// are disabled, which keeps toRead_'s indices fixed during a measurement.
void CCalibrationWindow::EnableButtons(bool idle)
{
    if (m_hWnd == nullptr) return;
    SetDlgItemText(IDC_CAL_MEASURE, idle ? "測定(&M)" : "中止(&M)");
    for (int id : kOtherButtons) GetDlgItem(id)->EnableWindow(idle ? TRUE : FALSE);
}

// Order: a second press cancels; then the board must be open, the conditions are reconciled with
// the table's, unknown conditions refuse, a known mismatch refuses, a reference is chosen, the
// sample count is checked, and only then is a measurement made pending.
void CCalibrationWindow::OnMeasure()
{
    if (IsMeasuring()) {  // the button says 中止 meanwhile
        measuring_.reset();
        pending_.reset();
        MeasuringEnded();
        return;
    }
    if (!session_.IsOpen()) {
        Box("ﾎﾞｰﾄﾞに接続されていません。");
        return;
    }
    // With references in the table, the measurement is under theirs: what
    // the board cannot report (the LED level, the offset mode) or what is
    // known to differ is set to theirs once confirmed, through the main
    // window; CAP and INT not known are read below. Without, the operator's.
    KnownConditions known = session_.Conditions();
    if (calibration_.conditions) {
        const MeasuringConditions& table = *calibration_.conditions;
        const bool unknown = !known.ledLevel || !known.offsetMode;
        const bool gainsDiffer = known.gains && *known.gains != table.gains;
        // When unknown is false both optionals are set, and the short-circuit reaches the
        // dereferences only in that case.
        if (unknown || gainsDiffer || *known.ledLevel != table.ledLevel || *known.offsetMode != table.offsetMode) {
            const std::string text = std::string(unknown ? "LEDﾚﾍﾞﾙかｵﾌｾｯﾄﾓｰﾄﾞが分かりません。"
                                                         : "測定条件が表の基準と違います。") +
                                     "\n今の測定条件: " + KnownConditionsText(known) + "\n表の基準: " +
                                     ConditionsText(table) + "\n\n表の基準と同じ LED " +
                                     std::to_string(table.ledLevel) + "、ｵﾌｾｯﾄﾓｰﾄﾞ " +
                                     (table.offsetMode ? "ｵﾝ" : "ｵﾌ") + (gainsDiffer ? "、CAP、INT" : "") +
                                     " に設定して測定しますか?";
            // Cancel changes nothing. OK hands the table's conditions to apply_, with whether CAP
            // and INT must be set too, and then reads the conditions again, since apply_ is what
            // sets them.
            if (MessageBox(text.c_str(), nullptr, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
            apply_(table, gainsDiffer);
            known = session_.Conditions();
        }
    }
    // Still unknown after applying, or no table conditions to apply.
    if (const auto missing = MissingConditions(known)) {
        Box("測定できません。ﾎﾞｰﾄﾞから読めない次の測定条件が分かりません:\n" + *missing +
            "\nﾒｲﾝ画面で設定してから、もう一度測定してください。");
        return;
    }
    // With CAP and INT known, Complete yields full conditions (the two others were just found
    // known), so a mismatch is refused now; otherwise the check waits for StartWhenKnown.
    if (known.gains) {
        const MeasuringConditions conditions = *known.Complete();
        if (WhyNotAddable(calibration_, conditions)) {
            Box("基準にできません。測定条件が表の基準と違います。\n測定条件: " + ConditionsText(conditions) +
                "\n表の基準: " + ConditionsText(*calibration_.conditions));
            return;
        }
    }
    // A reference to be read that is selected is read as it stands; else the
    // entry fields give a new one.
    std::optional<std::size_t> toRead;
    std::optional<CalibrationReference> reference;
    // Only a selected row still to be read is measured as it stands. With a read row or nothing
    // selected, the entry fields give a new reference.
    if (const auto row = SelectedRow(); row && *row >= calibration_.references.size()) {
        toRead = *row - calibration_.references.size();
        reference = toRead_[*toRead];
    } else if (!(reference = Entered())) {
        return;
    }
    const auto samples = ParseNumber(GetDlgItemText(IDC_CAL_SAMPLES));
    // A whole number from 1 to 1000; e.g. 20.5 fails because it differs from its integer cast.
    if (!samples || *samples < 1 || *samples > 1000 || *samples != static_cast<int>(*samples)) {
        Box("測定回数は 1 から 1000 までの整数を入力してください。");
        GetDlgItem(IDC_CAL_SAMPLES)->SetFocus();
        return;
    }
    // CAP and INT the board reports: asked for when not known, and the
    // measurement begins once they are.
    pending_.emplace(Pending{std::move(*reference), toRead, static_cast<int>(*samples)});
    // CAP and INT are asked for only when unknown; StartWhenKnown starts at once if the conditions
    // are already complete, else the measurement waits in pending_ for OnReading.
    if (!known.gains) session_.RequestParameters();
    EnableButtons(false);
    StartWhenKnown();
}

// Runs at once from OnMeasure and for each reading while pending. The pending request is moved out
// before the check, so a refusal leaves neither a pending request nor a measurement.
void CCalibrationWindow::StartWhenKnown()
{
    const auto conditions = session_.Conditions().Complete();
    if (!pending_ || !conditions) {
        ShowStatus();
        return;
    }
    Pending p = std::move(*pending_);
    pending_.reset();
    if (WhyNotAddable(calibration_, *conditions)) {
        MeasuringEnded();
        // BoxLater, since this can run from inside the session's poll step through OnReading.
        BoxLater("基準にできません。測定条件が表の基準と違います。\n測定条件: " + ConditionsText(*conditions) +
                 "\n表の基準: " + ConditionsText(*calibration_.conditions));
        return;
    }
    measuring_.emplace(Measuring{ReferenceReadings(p.samples, *conditions), std::move(p.reference), p.toRead});
    ShowStatus();
}

void CCalibrationWindow::MeasuringEnded()
{
    EnableButtons(true);
    ShowStatus();
}

// While pending, the record that arrives is not counted; readings are collected from the next one
// on.
void CCalibrationWindow::OnReading(const ReadingRecord& record)
{
    if (pending_) {  // the readings from the next one on are under the conditions now known
        StartWhenKnown();
        return;
    }
    if (!measuring_) return;
    // Each reading is added with the session's current conditions, so a change during the
    // measurement shows up as a refusal.
    measuring_->readings.Add(record, session_.Conditions());
    if (!measuring_->readings.Done()) {
        ShowStatus();
        return;
    }
    // The measurement is moved out and the window returned to idle before any message or table
    // change.
    Measuring done = std::move(*measuring_);
    measuring_.reset();
    MeasuringEnded();
    // Saturated tells a saturated reading apart from conditions that changed during the
    // measurement.
    if (const auto& refused = done.readings.Refused()) {
        BoxLater(done.readings.Saturated()
                     ? "基準にできません。測定値が飽和しています: " + SaturationText(*refused) +
                           "。\nLEDﾚﾍﾞﾙ、CAPまたはINTを下げてください。"
                     : std::string("基準にできません。測定中にLEDﾚﾍﾞﾙ、ｵﾌｾｯﾄﾓｰﾄﾞ、CAPまたはINTが変わりました。"));
        return;
    }
    // The doubt and the name are taken before the reference is moved into AddReference.
    CalibrationReference read = done.readings.Read(std::move(done.reference));
    const auto doubt = ReferenceDoubtText(read);
    const std::string name = read.name;
    if (!AddReference(calibration_, std::move(read), done.readings.Conditions(), nullptr)) {
        BoxLater("基準にできません。測定条件が表の基準と違います。\n測定条件: " +
                 ConditionsText(done.readings.Conditions()) + "\n表の基準: " + ConditionsText(*calibration_.conditions));
        return;
    }
    // The index into toRead_ recorded at the start is still valid, since Add, Remove and Import
    // were disabled meanwhile.
    if (done.toRead) toRead_.erase(toRead_.begin() + static_cast<std::ptrdiff_t>(*done.toRead));
    Changed();
    // Selects the newly read reference, the last of the read ones.
    ShowTable(calibration_.references.size() - 1);
    if (doubt) BoxLater("基準 " + name + " を追加しましたが、" + *doubt + "。測定をやり直すことをお勧めします。");
}

// Only queues a reference to be read; with no readings the fit is unaffected, so Changed is not
// called. The new last row is selected.
void CCalibrationWindow::OnAdd()
{
    auto ref = Entered();
    if (!ref) return;
    toRead_.push_back(std::move(*ref));
    ShowTable(calibration_.references.size() + toRead_.size() - 1);
}

void CCalibrationWindow::OnChange()
{
    const auto row = SelectedRow();
    if (!row) {
        Box("変更する基準を選んでください。");
        return;
    }
    auto ref = Entered();
    if (!ref) return;
    const std::size_t read = calibration_.references.size();
    // A read reference keeps its measured mean and sample count and takes the entered name and
    // known value, which invalidates the fit; a reference still to be read is simply replaced.
    if (*row < read) {
        CalibrationReference& r = calibration_.references[*row];
        ref->mean = r.mean;
        ref->samples = r.samples;
        r = std::move(*ref);
        Changed();
    } else {
        toRead_[*row - read] = std::move(*ref);
    }
    ShowTable(*row);
}

void CCalibrationWindow::OnRemove()
{
    const auto row = SelectedRow();
    if (!row) {
        Box("削除する基準を選んでください。");
        return;
    }
    const std::size_t read = calibration_.references.size();
    if (*row < read) {
        calibration_.references.erase(calibration_.references.begin() + static_cast<std::ptrdiff_t>(*row));
        Changed();
    } else {
        toRead_.erase(toRead_.begin() + static_cast<std::ptrdiff_t>(*row - read));
    }
    // Selects the row before the removed one, or the first.
    ShowTable(*row > 0 ? *row - 1 : 0);
}

void CCalibrationWindow::OnImport()
{
    FileDialogRequest request{m_hWnd, false, true, "基準をCSVから読込", "CSV (*.csv)", "csv"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::string reason;
    ReferenceCsvProblem problem;
    auto imported = LoadReferenceCsv(*path, &reason, &problem);
    // The file's conditions are checked before anything is added, so a mismatched file adds
    // nothing; conditionsLine names the line that set them.
    if (imported && imported->conditions && WhyNotAddable(calibration_, *imported->conditions)) {
        Box("ﾌｧｲﾙ " + *path + " を読み込めません。基準は追加していません。\n" +
            std::to_string(imported->conditionsLine) + "行目の基準は表の基準と違う測定条件で測定されています。\n" +
            "ﾌｧｲﾙ: " + ConditionsText(*imported->conditions) + "\n表の基準: " + ConditionsText(*calibration_.conditions));
        return;
    }
    if (!imported) {
        Box("ﾌｧｲﾙ " + *path + " を読み込めません。基準は追加していません。\n" + CsvProblemText(problem));
        return;
    }
    // References without samples are queued to be read; the rest are added under the file's
    // conditions. Changed runs only when read ones were added, since only they affect the fit.
    bool anyRead = false;
    for (CalibrationReference& r : imported->references) {
        if (r.samples == 0) {
            toRead_.push_back(std::move(r));
        } else {
            AddReference(calibration_, std::move(r), *imported->conditions, nullptr);  // checked above
            anyRead = true;
        }
    }
    if (anyRead) Changed();
    ShowTable();
}

void CCalibrationWindow::OnFit()
{
    std::optional<CalibrationModel> model;
    // Index 0, or -1 when nothing is selected, leaves the model unset for automatic choice; e.g.
    // index 2 picks kCalibrationModels[1].
    const auto chosen = GetDlgItem(IDC_CAL_MODEL)->SendMessage(CB_GETCURSEL);
    if (chosen > 0 && chosen <= static_cast<LRESULT>(kCalibrationModels.size()))
        model = kCalibrationModels[static_cast<std::size_t>(chosen - 1)];
    const CalibrationFit fit = Fit(calibration_, model);
    if (!fit.ok) {
        // The table is redrawn before the box, so it shows the calibration as Fit left it.
        ShowTable();
        Box("校正を計算できません。\n" + FitFailureText(fit, calibration_.references.size()));
        return;
    }
    // A new fit no longer matches any saved file.
    fileName_.clear();
    ShowTable(SelectedRow());
}

void CCalibrationWindow::OnSave()
{
    // Only read references are saved, so a table with only unread ones has nothing to save.
    if (calibration_.references.empty()) {
        Box("保存する基準がありません (未測定の基準は保存されません)。");
        return;
    }
    FileDialogRequest request{m_hWnd, true, true, "校正を保存", "校正 (*.json)", "json"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::string reason;
    if (!SaveCalibration(calibration_, *path, &reason)) {
        Box("ﾌｧｲﾙ " + *path + " に書き込めません。");
        return;
    }
    // Only the file name, without its folder, is kept; it is what the status and OnUse show.
    fileName_ = std::filesystem::path(*path).filename().string();
    ShowStatus();
}

void CCalibrationWindow::OnLoad()
{
    FileDialogRequest request{m_hWnd, false, true, "校正を読込", "校正 (*.json)", "json"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::string reason;
    auto loaded = LoadCalibration(*path, &reason);
    if (!loaded) {
        Box("ﾌｧｲﾙ " + *path + " は校正ﾌｧｲﾙとして読めません (JSONでないか、項目や値が正しくありません)。");
        return;
    }
    // Loading replaces the whole table: a measurement in progress and the references still to be
    // read are dropped.
    measuring_.reset();
    MeasuringEnded();
    calibration_ = std::move(*loaded);
    toRead_.clear();
    fileName_ = std::filesystem::path(*path).filename().string();
    ShowTable();
}

void CCalibrationWindow::OnUse()
{
    if (!calibration_.fit) {
        Box("校正が計算されていません。計算(C)してから使用してください。");
        return;
    }
    // use_ gets the calibration and a name to show: the file name, or 未保存の校正 when the fit has not
    // been saved or loaded.
    use_(calibration_, fileName_.empty() ? std::string("未保存の校正") : fileName_);
}

}  // namespace velk
