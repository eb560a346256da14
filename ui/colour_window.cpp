// SPDX-License-Identifier: MIT
#include "ui/colour_window.h"

#include "ui/calibration_text.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "platform/canvas.h"
#include "platform/file_dialog.h"
#include "res/resource.h"
#include "ui/window_text.h"

namespace velk {

namespace {

// A row's label and the decimals of its value; its spread is shown with one decimal more.
struct RowText {
    const char* name;
    int decimals;
};
constexpr RowText kRows[] = {{"X", 3},   {"Y", 3},   {"Z", 3},   {"x", 4},         {"y", 4},         {"CCT (K)", 0},
                             {"Duv", 4}, {"L*", 2},  {"a*", 2},  {"b*", 2},        {"ΔE*ab", 2},     {"ΔE00", 2}};
// kRows is indexed by ColourRow, so its entries must follow the enum's order and count.
static_assert(std::size(kRows) == static_cast<std::size_t>(ColourRow::Count));

// The index into kRows, into the list items and into texts_ and spreadTexts_.
int Row(ColourRow r) { return static_cast<int>(r); }

// clang-format off
const MessageMapEntry<CColourWindow> kColourMessageMap[] = {
    {WM_COMMAND, BN_CLICKED, IDC_COLOUR_LOAD,    &CColourWindow::OnLoad},
    {WM_COMMAND, BN_CLICKED, IDC_COLOUR_UNLOAD,  &CColourWindow::OnUnload},
    {WM_SIZE,    0,          kFromWindow,        &CColourWindow::OnSize},
    {WM_PAINT,   0,          IDC_COLOUR_DIAGRAM, &CColourWindow::OnDiagramPaint},
    {WM_SIZE,    0,          IDC_COLOUR_DIAGRAM, &CColourWindow::OnDiagramSize},
};
// clang-format on

// The diagram takes what the window gains; the table grows in height.
const LayoutRule kColourLayout[] = {
    {IDC_COLOUR_CALIBRATION, 0, 0, 1, 0},
    {IDC_COLOUR_STATUS, 0, 0, 1, 0},
    {IDC_COLOUR_VALUES, 0, 0, 0, 1},
    {IDC_COLOUR_AVERAGE_LABEL, 0, 1, 0, 0},
    {IDC_COLOUR_AVERAGE, 0, 1, 0, 0},
    {IDC_COLOUR_AVERAGE_SPIN, 0, 1, 0, 0},
    {IDC_COLOUR_AVERAGE_UNIT, 0, 1, 0, 0},
    {IDC_COLOUR_DIAGRAM, 0, 0, 1, 1},
};

// The bound on 平均, shared by the spin control's range and by TypedAverage.
constexpr int kMaxAverage = 1000;

// Every value without scrolling, in pixels.
constexpr int kColourFirstWidth = 740;
// Applied once, when ShowRestored first creates the window.
constexpr int kColourFirstHeight = 560;

}  // namespace

// The dialog is not created here: until Create, m_hWnd is null, and the methods that touch
// controls check for that.
CColourWindow::CColourWindow(CWnd* owner) : CDialog(IDD_COLORIMETRY, owner) {}

CColourWindow::~CColourWindow()
{
    if (m_hWnd != nullptr) DestroyWindow();
}

// Button clicks, the sizes of the window and the diagram control, and the diagram's paint go to
// the handlers listed in kColourMessageMap.
bool CColourWindow::OnWindowMessage(Message& msg) { return DispatchThroughMap(*this, kColourMessageMap, msg); }

void CColourWindow::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COLOUR_VALUES, m_values);
}

BOOL CColourWindow::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_values.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    CRect table;
    m_values.GetClientRect(&table);
    const int nameWidth = DluToPixelsX(36);
    // The name column takes 36 dialog units, and the value and spread columns split the rest, each
    // at least 40 px. With a 300-px table and a 60-px name column, each gets 120 px.
    const int valueWidth = std::max(40, (table.Width() - nameWidth) / 2);
    m_values.InsertColumn(0, "", LVCFMT_LEFT, nameWidth);
    m_values.InsertColumn(1, "値", LVCFMT_RIGHT, valueWidth);
    m_values.InsertColumn(2, "標準偏差", LVCFMT_RIGHT, std::max(40, table.Width() - nameWidth - valueWidth));
    GetDlgItem(IDC_COLOUR_AVERAGE_SPIN)->SendMessage(UDM_SETRANGE32, 1, kMaxAverage);
    SetDlgItemText(IDC_COLOUR_AVERAGE, std::to_string(average_.Size()).c_str());
    // One item per kRows entry in order, so that item index equals Row(r), which ShowValues writes
    // by.
    for (const RowText& r : kRows) m_values.InsertItem(m_values.GetItemCount(), r.name);
    // The layout captures the controls where the template placed them, before any resize moves
    // them.
    layout_.Capture(*this, kColourLayout);
    CRect area;
    GetDlgItem(IDC_COLOUR_DIAGRAM)->GetClientRect(&area);
    // Sizes arriving later come through OnDiagramSize.
    diagram_.Resize(area.Width(), area.Height());
    ShowCalibrationName({});
    // A calibration may already have been set through UseCalibration while the window did not
    // exist.
    GetDlgItem(IDC_COLOUR_UNLOAD)->EnableWindow(calibration_.has_value());
    // Fills the status and clears the values for the newly built controls.
    ShowValues(nullptr, nullptr);
    return TRUE;
}

void CColourWindow::ShowRestored()
{
    if (m_hWnd == nullptr) {
        // If creation fails, nothing is shown.
        if (!Create()) return;
        CRect r;
        GetNormalRect(&r);
        // Only the width and height change; the remembered left and top stay.
        r.right = r.left + kColourFirstWidth;
        r.bottom = r.top + kColourFirstHeight;
        SetNormalRect(r);
    }
    ShowWindow(SW_SHOW);
    // SW_RESTORE after SW_SHOW brings a minimised window back to its normal size.
    ShowWindow(SW_RESTORE);
    SetForegroundWindow();
}

// Escape or the close box only hides the window; the calibration, the average and the shown values
// stay.
void CColourWindow::OnCancel() { ShowWindow(SW_HIDE); }

void CColourWindow::OnSize(UINT /*type*/, int cx, int cy) { layout_.Apply(cx, cy); }

void CColourWindow::OnDiagramSize(UINT /*type*/, int cx, int cy)
{
    diagram_.Resize(cx, cy);
    // FALSE skips erasing, because the paint covers the picture whole.
    if (CWnd* area = GetDlgItem(IDC_COLOUR_DIAGRAM)) area->InvalidateRect(nullptr, FALSE);
}

// Drawn whole whenever the point moves; the loci come from the diagram's
// picture of everything but the point.
void CColourWindow::OnDiagramPaint()
{
    CPaintDC dc(GetDlgItem(IDC_COLOUR_DIAGRAM));
    const Surface& picture = diagram_.Render(point_);
    // Only the parts of each update rectangle that overlap the picture are copied; any part of the
    // control beyond the picture is left as it is.
    for (const CRect& r : dc.UpdateRects()) {
        CRect part;
        if (part.IntersectRect(r, CRect{0, 0, picture.Width(), picture.Height()}))
            dc.DrawSurface(part.left, part.top, picture, part);
    }
}

ReadingRecord CColourWindow::Calibrate(const ReadingRecord& record, const KnownConditions& known)
{
    // Without a calibration, the record passes unchanged and whyNot_ keeps its last text.
    if (!calibration_) return record;
    ReadingRecord out = record;
    // The reason for the conditions that are known is kept, so that ShowValues can give it when
    // this reading is not calibrated.
    whyNot_ = WhyNotCalibratedText(*calibration_, known);
    out.calibration = CalibrateReading(*calibration_, record, whyNot_);
    return out;
}

std::optional<int> CColourWindow::TypedAverage() const
{
    if (m_hWnd == nullptr) return std::nullopt;
    const auto n = ParseNumber(GetDlgItemText(IDC_COLOUR_AVERAGE));
    // Empty text, "0", "1001" and "2.5" all give nullopt; the floor test rejects fractions.
    if (!n || *n < 1 || *n > kMaxAverage || *n != std::floor(*n)) return std::nullopt;
    return static_cast<int>(*n);
}

// The count is read as each reading comes, so a new one counts from the
// next reading on; a count being typed (empty, say) leaves the last.
void CColourWindow::OnReading(const ReadingRecord& record, const Reference* reference)
{
    // Only a valid count that differs from the current size resizes the average; a count still
    // being typed leaves it alone.
    if (const auto n = TypedAverage(); n && *n != average_.Size()) average_.Resize(*n);
    // Uncalibrated readings are neither averaged nor shown with values; ShowValues gives the
    // prompt to load a calibration.
    if (!calibration_) return ShowValues(&record, reference);
    average_.Add(record);
    // A mean is asked for only when more than one reading is averaged; if it gives none, the
    // single record is shown.
    const auto mean = average_.Size() > 1 ? average_.Mean(*calibration_) : std::nullopt;
    ShowValues(mean ? &*mean : &record, reference);
}

void CColourWindow::ShowValues(const ReadingRecord* record, const Reference* reference)
{
    // Every cell starts empty, so a value without data shows blank: x and y without a
    // chromaticity, and the ΔE rows without a reference Lab.
    std::string texts[std::size(kRows)];
    std::string spreads[std::size(kRows)];
    std::optional<Chromaticity> point;
    std::string status;
    if (!calibration_) {
        status = "校正ﾌｧｲﾙを読み込むか校正ｳｨﾝﾄﾞｳの校正を使用すると、測色値を表示します。";
    } else if (record == nullptr) {
        status = "測定値がありません。";
    } else if (!record->calibration || !record->calibration->calibrated) {
        status = "この測定値は校正されていません: " + whyNot_.value_or("校正が計算されていません");
    } else {
        const CalibratedColour& c = record->calibration->colour;
        status = "校正済み (" + name_ + ")";
        if (const auto& spread = record->calibration->spread) {
            status += "  直近 " + std::to_string(spread->readings) + " 回の平均";
            // While the average fills up, fewer readings than its size are averaged. With 10 set
            // and 3 in, the status reads "直近 3 回の平均 (10 回まで)".
            if (spread->readings < average_.Size()) status += " (" + std::to_string(average_.Size()) + " 回まで)";
            // Only the first kSpreadValueCount rows can have a deviation, and its index matches
            // the row; L* shows two decimals and its deviation three.
            for (int row = 0; row < kSpreadValueCount; ++row)
                if (const auto& d = spread->deviation[static_cast<std::size_t>(row)])
                    spreads[row] = FixedText(*d, row == Row(ColourRow::Cct) ? 1 : kRows[row].decimals + 1);
        }
        auto put = [&](ColourRow r, double v) { texts[Row(r)] = FixedText(v, kRows[Row(r)].decimals); };
        put(ColourRow::X, c.xyz.X);
        put(ColourRow::Y, c.xyz.Y);
        put(ColourRow::Z, c.xyz.Z);
        if (c.xy) {
            put(ColourRow::x, c.xy->x);
            put(ColourRow::y, c.xy->y);
            // The point follows x and y: without them it stays empty, and the diagram drops its
            // mark.
            point = c.xy;
        }
        if (c.cct) {
            put(ColourRow::Cct, c.cct->kelvin);
            put(ColourRow::Duv, c.cct->duv);
        } else {
            // Without a CCT, both CCT and Duv show 範囲外.
            texts[Row(ColourRow::Cct)] = texts[Row(ColourRow::Duv)] = "範囲外";
        }
        put(ColourRow::L, c.lab.L);
        put(ColourRow::a, c.lab.a);
        put(ColourRow::b, c.lab.b);
        if (reference != nullptr && reference->lab) {
            put(ColourRow::DeltaEab, DeltaEab(c.lab, *reference->lab));
            put(ColourRow::DeltaE2000, DeltaE2000(c.lab, *reference->lab));
        }
    }
    const bool built = m_hWnd != nullptr;
    // texts_ and spreadTexts_ keep what is shown; only changed cells are written. They are kept
    // even before the window exists, so ValueText and SpreadText answer then too.
    for (int row = 0; row < Row(ColourRow::Count); ++row) {
        if (texts_[row] != texts[row]) {
            texts_[row] = texts[row];
            if (built) m_values.SetItemText(row, 1, texts[row].c_str());
        }
        if (spreadTexts_[row] != spreads[row]) {
            spreadTexts_[row] = spreads[row];
            if (built) m_values.SetItemText(row, 2, spreads[row].c_str());
        }
    }
    if (status_ != status) {
        status_ = status;
        if (built) SetDlgItemText(IDC_COLOUR_STATUS, status.c_str());
    }
    // The coordinates are compared only when both optionals hold a value. A point that is exactly
    // the same causes no repaint.
    if (point_.has_value() != point.has_value() || (point && (point->x != point_->x || point->y != point_->y))) {
        point_ = point;
        if (built) GetDlgItem(IDC_COLOUR_DIAGRAM)->InvalidateRect(nullptr, FALSE);
    }
}

std::string CColourWindow::ValueText(ColourRow row) const { return texts_[Row(row)]; }

std::string CColourWindow::SpreadText(ColourRow row) const { return spreadTexts_[Row(row)]; }

void CColourWindow::ShowCalibrationName(const std::string& toolTip)
{
    // Before the window exists, the label is filled by OnInitDialog instead.
    if (m_hWnd == nullptr) return;
    const std::string text = calibration_ ? "校正: " + name_ : "校正: なし";
    CWnd* label = GetDlgItem(IDC_COLOUR_CALIBRATION);
    label->SetWindowText(text.c_str());
    // The tooltip carries the full path after a file load and is empty otherwise.
    label->SetToolTip(toolTip);
}

bool CColourWindow::LoadCalibrationFile(const std::string& path)
{
    std::string reason;
    auto loaded = LoadCalibration(path, &reason);
    // A file that reads but holds no fit is refused as well, with its own text; the unreadable
    // case keeps the loader's reason after the file's name.
    if (loaded && !loaded->fit) reason = "ﾌｧｲﾙ " + path + " の校正は計算されていません。";
    else if (!loaded) reason = "ﾌｧｲﾙ " + path + " は読めません。\n" + reason;
    if (!loaded || !loaded->fit) {
        MessageBox(reason.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
        // On failure, the calibration in use stays as it was.
        return false;
    }
    UseCalibration(std::move(*loaded), std::filesystem::path(path).filename().string());
    // UseCalibration has just cleared the tooltip; it now carries the path.
    ShowCalibrationName(path);
    return true;
}

void CColourWindow::UseCalibration(Calibration calibration, const std::string& name)
{
    // Replacing the calibration clears the reason and the average, so readings under the old
    // calibration are not mixed into the new mean.
    calibration_ = std::move(calibration);
    name_ = name;
    whyNot_.reset();
    average_.Clear();
    ShowCalibrationName({});
    if (m_hWnd != nullptr) GetDlgItem(IDC_COLOUR_UNLOAD)->EnableWindow(TRUE);
    // The values stay empty, with the status 測定値がありません, until the next reading.
    ShowValues(nullptr, nullptr);
}

void CColourWindow::Unload()
{
    // The same reset as UseCalibration, leaving the prompt to load a calibration.
    calibration_.reset();
    name_.clear();
    whyNot_.reset();
    average_.Clear();
    ShowCalibrationName({});
    if (m_hWnd != nullptr) GetDlgItem(IDC_COLOUR_UNLOAD)->EnableWindow(FALSE);
    ShowValues(nullptr, nullptr);
}

void CColourWindow::OnLoad()
{
    FileDialogRequest request{m_hWnd, false, true, "校正ﾌｧｲﾙを読込", "校正 (*.json)", "json"};
    // A cancelled dialog gives no path and changes nothing.
    if (const auto path = AskFileName(request)) LoadCalibrationFile(*path);
}

}  // namespace velk
