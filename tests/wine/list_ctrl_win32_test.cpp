// SPDX-License-Identifier: MIT
// The report list on the system's own list view: texts through CListCtrl in
// UTF-8, and the selection by mouse and keys at the system's input (SendInput
// at the row's place on the screen) as the message map hears of it.
// The layer's headers first: <windows.h> comes with win32_api.h.
#include "platform/window.h"
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace velk {
namespace {

// Creates a report-style list dialog with four rows and three columns and checks the layer's
// CListCtrl against the system's list view: texts in and out as UTF-8, columns and rows inserted
// and deleted, and the selection changed both by the program and by real mouse and keyboard input.
// ReportDlg keeps each state change and double click its map hears in `heard`, and the rows told
// of a new first-column text in `newTexts`. The fixture creates the dialog before each test,
// brings it to the foreground, lets pending input settle and destroys it afterwards; At, Clicks,
// Key and WaitHeard turn a cell into a screen point, feed the system's input and pump until enough
// notifications arrived.
constexpr int kReportTemplate = 960;
constexpr int kReportList = 1001;

// LVS_SINGLESEL keeps at most one row selected, which the selection tests rely on.
constexpr DialogItem kReportItems[] = {
    {kNoId, ControlClass::Static, "基準ﾘｽﾄ(&R):", 7, 7, 100, 9, WS_CHILD | WS_VISIBLE | SS_LEFT},
    {kReportList, ControlClass::ListView, "", 7, 18, 206, 80,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
         LVS_NOSORTHEADER},
    {IDOK, ControlClass::Button, "OK", 163, 102, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
};
const DialogTemplate kReportDialog{kReportTemplate, "基準値", 0, 0, 220, 122,
                                   WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 9,
                                   "ＭＳ Ｐゴシック", kReportItems};

// One notification as heard; a double click records zero for both states.
struct Heard {
    UINT code;
    int item;
    UINT oldState;
    UINT newState;
    bool operator==(const Heard&) const = default;
};

// Lets gtest print a Heard in a failed comparison.
std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << "{code " << static_cast<int>(h.code) << ", item " << h.item << ", " << h.oldState << " -> "
               << h.newState << "}";
}

// The states a row gets when clicked or set by the program.
constexpr UINT kBoth = LVIS_SELECTED | LVIS_FOCUSED;

class ReportDlg : public CDialog {
public:
    ReportDlg() : CDialog(kReportTemplate) {}

    CListCtrl list;
    std::vector<Heard> heard;
    std::vector<int> newTexts;  // rows whose first column's text was told changed

    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kReportList, list); }

    // Rows are appended at GetItemCount, so each row's index is its position and column 1 holds
    // row * 7: D65 0, A 7, F2 14, D50 21.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        list.InsertColumn(0, "基準", LVCFMT_LEFT, 90);
        list.InsertColumn(1, "X", LVCFMT_RIGHT, 80);
        list.InsertColumn(2, "ﾒﾓ", LVCFMT_LEFT, 100);
        for (const char* name : {"D65", "A", "F2", "D50"}) {
            const int row = list.InsertItem(list.GetItemCount(), name);
            list.SetItemText(row, 1, std::to_string(row * 7).c_str());
        }
        return TRUE;
    }

    // Only changes of state: the system tells of others too.
    void OnItemChanged(NMHDR* header, LRESULT* /*result*/)
    {
        // LVN_ITEMCHANGED carries an NMLISTVIEW that starts with the NMHDR, so the cast reaches
        // the state fields.
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        EXPECT_EQ(change->hdr.hwndFrom, list.m_hWnd);
        if ((change->uChanged & LVIF_STATE) != 0)
            heard.push_back({header->code, change->iItem, change->uOldState, change->uNewState});
        if ((change->uChanged & LVIF_TEXT) != 0) newTexts.push_back(change->iItem);
    }
    void OnDoubleClick(NMHDR* header, LRESULT* /*result*/)
    {
        // iItem is -1 when the double click hit no row.
        heard.push_back({header->code, reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem, 0, 0});
    }

protected:
    bool OnWindowMessage(Message& msg) override { return DispatchThroughMap(*this, kMap, msg); }

private:
    // Sized 2 to match the two entries defined after the class.
    static const MessageMapEntry<ReportDlg> kMap[2];
};

const MessageMapEntry<ReportDlg> ReportDlg::kMap[2] = {
    {WM_NOTIFY, LVN_ITEMCHANGED, kReportList, &ReportDlg::OnItemChanged},
    {WM_NOTIFY, NM_DBLCLK, kReportList, &ReportDlg::OnDoubleClick},
};

// Handles the thread's messages until `done` or the time is up.
bool PumpWhile(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // `done` is checked before each round, so a condition already true returns at once; the
    // deadline is checked only between rounds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // Keeps the loop from spinning while the system delivers the injected input.
        Sleep(1);
    }
    return true;
}

// The input queue may hold a little more after what the test waited for.
void Settle() { PumpWhile([] { return false; }, std::chrono::milliseconds(200)); }

class ReportListWin32 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterDialogTemplate(kReportDialog); }
    // The dialog is brought to the foreground because SendInput goes to whichever window is in
    // front, and painted and settled so the rows have their places before a test clicks or reads
    // pixels.
    void SetUp() override
    {
        ASSERT_TRUE(dlg.Create());
        ASSERT_NE(dlg.list.m_hWnd, nullptr);
        list = win32::Native(dlg.list.m_hWnd);
        SetForegroundWindow(win32::Native(dlg.m_hWnd));
        UpdateWindow(win32::Native(dlg.m_hWnd));
        Settle();
    }
    void TearDown() override { dlg.DestroyWindow(); }

    // The middle of row `row` in column `col`, on the screen.
    POINT At(int row, int col = 0)
    {
        // LVIR_BOUNDS gives the whole row, so the x of a column is found by adding the widths
        // before it: for column 2 with widths 90 and 80, x = left + 170 + 100 / 2 = left + 220.
        CRect r;
        EXPECT_TRUE(dlg.list.GetItemRect(row, &r, LVIR_BOUNDS));
        int x = r.left;
        for (int c = 0; c < col; ++c) x += dlg.list.GetColumnWidth(c);
        POINT p{x + dlg.list.GetColumnWidth(col) / 2, (r.top + r.bottom) / 2};
        // SetCursorPos takes screen coordinates, the row rectangle is in the list's client
        // coordinates.
        ClientToScreen(list, &p);
        return p;
    }

    // Left button clicks at `p`, as the mouse gives them.
    static void Clicks(POINT p, int count)
    {
        // Mouse input without a move flag acts at the current cursor position, so the cursor is
        // placed first.
        SetCursorPos(p.x, p.y);
        std::vector<INPUT> inputs;
        // All presses and releases go in one SendInput call, so two clicks follow each other
        // closely enough to count as a double click.
        for (int i = 0; i < count; ++i)
            for (const DWORD flags : {DWORD{MOUSEEVENTF_LEFTDOWN}, DWORD{MOUSEEVENTF_LEFTUP}}) {
                INPUT in{};
                in.type = INPUT_MOUSE;
                in.mi.dwFlags = flags;
                inputs.push_back(in);
            }
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    }
    static void Key(WORD vk)
    {
        // A key press followed by its release, both for the same virtual key.
        INPUT inputs[2] = {};
        for (INPUT& in : inputs) {
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = vk;
        }
        inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, inputs, sizeof(INPUT));
    }
    bool WaitHeard(std::size_t count)
    {
        // Waits up to 5 s for at least `count` notifications, then settles so later ones are in
        // before the test checks the last; returns whether enough arrived.
        const bool arrived = PumpWhile([&] { return dlg.heard.size() >= count; }, std::chrono::seconds(5));
        Settle();
        return arrived;
    }

    ReportDlg dlg;
    ::HWND list = nullptr;
};

TEST_F(ReportListWin32, JapaneseTextsGoInAndComeBackIntact)
{
    CListCtrl& l = dlg.list;
    EXPECT_NE(dynamic_cast<CListCtrl*>(dlg.GetDlgItem(kReportList)), nullptr);
    EXPECT_EQ(l.GetExtendedStyle() & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
              LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    EXPECT_EQ(l.GetColumnCount(), 3);
    EXPECT_EQ(l.GetColumnHeading(0), "基準");
    EXPECT_EQ(l.GetColumnHeading(2), "ﾒﾓ");
    // A column past the last gives an empty heading.
    EXPECT_EQ(l.GetColumnHeading(3), "");
    EXPECT_EQ(l.GetColumnWidth(1), 80);

    EXPECT_EQ(l.InsertItem(1, "ｶｽﾀﾑ"), 1);
    // Five rows exist after the insert above, so an index past the end appends at 5; -1 is
    // refused.
    EXPECT_EQ(l.InsertItem(99, "末尾"), 5);
    EXPECT_EQ(l.InsertItem(-1, "x"), -1);
    EXPECT_EQ(l.GetItemCount(), 6);
    EXPECT_TRUE(l.SetItemText(1, 2, "測定 3回"));
    // Column 3 and row 6 do not exist, so both writes fail.
    EXPECT_FALSE(l.SetItemText(1, 3, "no column"));
    EXPECT_FALSE(l.SetItemText(6, 0, "no row"));
    dlg.newTexts.clear();
    // Row 5 already holds "末尾", so only the change to "最後" is told.
    EXPECT_TRUE(l.SetItemText(5, 0, "末尾"));
    EXPECT_TRUE(l.SetItemText(5, 0, "最後"));
    EXPECT_EQ(dlg.newTexts, std::vector<int>{5}) << "a new text in the first column is told, the same one not";
    // Longer than the first buffer that reads it back.
    std::string longText;
    // Each repeat is 24 UTF-8 bytes, so the text is 960 bytes.
    for (int i = 0; i < 40; ++i) longText += "ﾃﾞﾊﾞｲｽ測定";
    EXPECT_TRUE(l.SetItemText(3, 2, longText.c_str()));
    struct Cell {
        int row, sub;
        std::string text;
    };
    // Cells never written, such as row 1 column 1, read as empty, as do a row or column that does
    // not exist.
    for (const Cell& c : {Cell{0, 0, "D65"}, Cell{1, 0, "ｶｽﾀﾑ"}, Cell{1, 1, ""}, Cell{1, 2, "測定 3回"},
                          Cell{2, 1, "7"}, Cell{3, 2, longText}, Cell{5, 0, "最後"}, Cell{6, 0, ""},
                          Cell{0, 3, ""}}) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.sub);
        EXPECT_EQ(l.GetItemText(c.row, c.sub), c.text);
    }

    // 150 bytes ends on a character boundary: six repeats of 24 bytes and then "ﾃﾞ".
    const std::string longHeading = longText.substr(0, 150);
    // The width the list itself measures for the heading, as a lower bound for the new column.
    const int headingWidth = [&] {
        std::wstring wide = win32::Wide(longHeading);
        return static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(wide.c_str())));
    }();
    EXPECT_EQ(l.InsertColumn(1, longHeading.c_str()), 1);
    EXPECT_EQ(l.GetColumnHeading(1), longHeading);
    EXPECT_GE(l.GetColumnWidth(1), headingWidth) << "-1 fits the heading";
    EXPECT_LE(l.GetColumnWidth(1), headingWidth + 40);
    // The old column 1 with "7" now sits at index 2.
    EXPECT_EQ(l.GetItemText(2, 2), "7") << "the texts right of a column put in between move along";

    // Deleting "ｶｽﾀﾑ" moves "A" up to row 1.
    EXPECT_TRUE(l.DeleteItem(1));
    EXPECT_EQ(l.GetItemText(1, 0), "A");
    EXPECT_TRUE(l.DeleteAllItems());
    EXPECT_EQ(l.GetItemCount(), 0);
    // Nothing was selected, so no state change was told during these edits.
    EXPECT_TRUE(dlg.heard.empty());
}

TEST_F(ReportListWin32, TheUsersSelectionReachesTheMessageMap)
{
    CListCtrl& l = dlg.list;
    // Full-row selection makes a click in the last column select row 1.
    Clicks(At(1, 2), 1);  // in the last column: the whole row is the item
    ASSERT_TRUE(WaitHeard(1));
    ASSERT_FALSE(dlg.heard.empty());
    EXPECT_EQ(dlg.heard.back(), (Heard{LVN_ITEMCHANGED, 1, 0, kBoth}));
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(GetFocus(), list);

    // Another row: the selection goes from the first to the second.
    dlg.heard.clear();
    Clicks(At(3), 1);
    ASSERT_TRUE(WaitHeard(2));
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 3);
    // The row losing the selection is told too, not only the new one.
    const auto lost = std::find_if(dlg.heard.begin(), dlg.heard.end(), [](const Heard& h) {
        return h.item == 1 && (h.oldState & LVIS_SELECTED) != 0 && (h.newState & LVIS_SELECTED) == 0;
    });
    EXPECT_NE(lost, dlg.heard.end());
    EXPECT_EQ(dlg.heard.back(), (Heard{LVN_ITEMCHANGED, 3, 0, kBoth}));

    // From row 3: Up selects 2, Home 0, End 3.
    for (const auto& [vk, selected] : {std::pair<WORD, int>{VK_UP, 2}, {VK_HOME, 0}, {VK_END, 3}}) {
        SCOPED_TRACE(vk);
        dlg.heard.clear();
        Key(vk);
        ASSERT_TRUE(WaitHeard(2));
        EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), selected);
        EXPECT_EQ(dlg.heard.back().item, selected);
        EXPECT_NE(dlg.heard.back().newState & LVIS_SELECTED, 0u);
    }

    dlg.heard.clear();
    // The first click of the pair selects row 2; the pair then reports NM_DBLCLK for it.
    Clicks(At(2, 1), 2);
    ASSERT_TRUE(PumpWhile([&] { return !dlg.heard.empty() && dlg.heard.back().code == NM_DBLCLK; },
                          std::chrono::seconds(5)));
    EXPECT_EQ(dlg.heard.back(), (Heard{NM_DBLCLK, 2, 0, 0}));
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 2);

    // Below the last row: no row, and the click there took the selection away.
    dlg.heard.clear();
    CRect last;
    l.GetItemRect(3, &last);
    POINT below{last.left + 20, last.bottom + 20};
    ClientToScreen(list, &below);
    // The point is 20 pixels below the last row, on no row.
    Clicks(below, 2);
    ASSERT_TRUE(PumpWhile([&] { return !dlg.heard.empty() && dlg.heard.back().code == NM_DBLCLK; },
                          std::chrono::seconds(5)));
    EXPECT_EQ(dlg.heard.back(), (Heard{NM_DBLCLK, -1, 0, 0}));
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), -1);
    // The click below the rows clears the selection but leaves the focus on row 2.
    EXPECT_EQ(l.GetNextItem(-1, LVNI_FOCUSED), 2);
}

TEST_F(ReportListWin32, TheProgramsSelectionIsToldToo)
{
    CListCtrl& l = dlg.list;
    // A state set by the program is told at once, during the call.
    EXPECT_TRUE(l.SetItemState(1, kBoth, kBoth));
    EXPECT_EQ(dlg.heard, (std::vector<Heard>{{LVN_ITEMCHANGED, 1, 0, kBoth}}));
    EXPECT_EQ(l.GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
    dlg.heard.clear();
    EXPECT_TRUE(l.SetItemState(2, kBoth, kBoth));
    // Single selection: selecting row 2 unselects row 1.
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 2) << "one row at most";
    ASSERT_FALSE(dlg.heard.empty());
    EXPECT_EQ(dlg.heard.back(), (Heard{LVN_ITEMCHANGED, 2, 0, kBoth}));
    dlg.heard.clear();
    // -1 applies to every row, but only row 2 changes, so only it is told; it keeps its focus.
    EXPECT_TRUE(l.SetItemState(-1, 0, LVIS_SELECTED));
    EXPECT_EQ(dlg.heard, (std::vector<Heard>{{LVN_ITEMCHANGED, 2, kBoth, LVIS_FOCUSED}}));
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(l.GetNextItem(-1, LVNI_FOCUSED), 2);
    // Rows run from 0 to 3, so row 4 does not exist.
    EXPECT_FALSE(l.SetItemState(4, kBoth, kBoth));

    // The selected row moves with the rows put in before it, without a word;
    // deleted, it is told losing its states.
    l.SetItemState(2, kBoth, kBoth);
    dlg.heard.clear();
    // Inserting at 0 moves the selected row from 2 to 3 without any notification.
    l.InsertItem(0, "新");
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 3);
    EXPECT_TRUE(dlg.heard.empty());
    EXPECT_TRUE(l.DeleteItem(3));
    EXPECT_EQ(dlg.heard, (std::vector<Heard>{{LVN_ITEMCHANGED, 3, kBoth, 0}}));
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(l.GetNextItem(-1, LVNI_FOCUSED), 3) << "the focus passes on to the next row";
    // The row after the deleted one, D50, is now at index 3.
    EXPECT_EQ(l.GetItemText(3, 0), "D50");

    // A row far down is scrolled into view.
    for (int i = 0; i < 30; ++i) l.InsertItem(l.GetItemCount(), "行");
    const int last = l.GetItemCount() - 1;
    CRect client, row;
    l.GetClientRect(&client);
    l.GetItemRect(last, &row);
    ASSERT_GT(row.bottom, client.bottom);
    // FALSE asks for the row to be wholly visible, as the two checks below expect.
    EXPECT_TRUE(l.EnsureVisible(last, FALSE));
    l.GetItemRect(last, &row);
    EXPECT_LE(row.bottom, client.bottom);
    EXPECT_GE(row.top, 0);
}

// What the list shows, from the window's pixels: "D65" at the left of its
// column, "12" at the right of the right-aligned one, gridlines.
TEST_F(ReportListWin32, ARightAlignedColumnShowsItsTextsAtTheRight)
{
    CListCtrl& l = dlg.list;
    l.SetItemText(0, 1, "12");
    UpdateWindow(list);
    CRect r0;
    l.GetItemRect(0, &r0);
    const int w0 = l.GetColumnWidth(0), w1 = l.GetColumnWidth(1), w2 = l.GetColumnWidth(2);
    HDC dc = GetDC(list);
    // Row 0's column 2 is empty, so a point near its right end gives the row's background colour.
    const COLORREF base = GetPixel(dc, r0.left + w0 + w1 + w2 - 10, r0.top + 3);
    const auto gray = [](COLORREF c) { return (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3; };
    // For each x in the range, whether any pixel of the row is darker than the background by more
    // than 100 of 255 gray levels.
    const auto ink = [&](int from, int to) {
        std::vector<int> xs;
        for (int x = from; x < to; ++x)
            for (int y = r0.top + 1; y < r0.bottom - 1; ++y)
                if (gray(GetPixel(dc, x, y)) < gray(base) - 100) {
                    xs.push_back(x);
                    break;
                }
        return xs;
    };
    // Column 0 shows "D65", column 1 the right-aligned "12".
    const std::vector<int> left = ink(r0.left + 2, r0.left + w0 - 2);
    const std::vector<int> right = ink(r0.left + w0 + 2, r0.left + w0 + w1 - 2);
    // The platform draws a column's line on its edge, Qt just inside it.
    const bool columnLine = GetPixel(dc, r0.left + w0, r0.top + 3) != base || GetPixel(dc, r0.left + w0 - 1, r0.top + 3) != base;
    // x lies in column 1 left of its right-aligned text, on the row's bottom pixel line, where a
    // gridline is drawn.
    const COLORREF rowLine = GetPixel(dc, r0.left + w0 + 5, r0.bottom - 1);
    ReleaseDC(list, dc);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    // "D65" ends in the left half of its column, "12" starts in the right half of its own.
    EXPECT_LT(left.back(), r0.left + w0 / 2);
    EXPECT_GT(right.front(), r0.left + w0 + w1 / 2);
    EXPECT_TRUE(columnLine) << "a gridline at the column's edge";
    EXPECT_NE(rowLine, base) << "a gridline below the row";
}

}  // namespace
}  // namespace velk
