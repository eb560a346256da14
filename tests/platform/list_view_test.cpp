// SPDX-License-Identifier: MIT
// The report list on a dialog of the test's own: columns and rows through
// CListCtrl, the selection by mouse, keys and program as the message map
// hears of it, and what the list shows, read from its pixels.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <string>
#include <vector>

#include "platform/qt/handles.h"
#include "platform/window.h"

namespace velk {
namespace {

constexpr int kReportTemplate = 960;
constexpr int kReportList = 1001;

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

// What the message map heard, one entry per notification.
struct Heard {
    UINT code;
    int item;
    UINT oldState;
    UINT newState;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << "{code " << static_cast<int>(h.code) << ", item " << h.item << ", " << h.oldState << " -> "
               << h.newState << "}";
}

constexpr UINT kBoth = LVIS_SELECTED | LVIS_FOCUSED;
constexpr UINT kChanged = LVN_ITEMCHANGED;
constexpr UINT kDouble = NM_DBLCLK;

class ReportDlg : public CDialog {
public:
    ReportDlg() : CDialog(kReportTemplate) {}

    CListCtrl list;
    std::vector<Heard> heard;
    std::vector<int> newTexts;  // rows whose first column's text was told changed

    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kReportList, list); }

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

    void OnItemChanged(NMHDR* header, LRESULT* result)
    {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        EXPECT_EQ(change->hdr.hwndFrom, list.m_hWnd);
        EXPECT_EQ(change->hdr.idFrom, static_cast<UINT_PTR>(kReportList));
        if ((change->uChanged & LVIF_STATE) != 0)
            heard.push_back({header->code, change->iItem, change->uOldState, change->uNewState});
        if ((change->uChanged & LVIF_TEXT) != 0) newTexts.push_back(change->iItem);
        *result = 0;
    }
    void OnDoubleClick(NMHDR* header, LRESULT* /*result*/)
    {
        heard.push_back({header->code, reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem, 0, 0});
    }

protected:
    bool OnWindowMessage(Message& msg) override { return DispatchThroughMap(*this, kMap, msg); }

private:
    static const MessageMapEntry<ReportDlg> kMap[2];
};

const MessageMapEntry<ReportDlg> ReportDlg::kMap[2] = {
    {WM_NOTIFY, LVN_ITEMCHANGED, kReportList, &ReportDlg::OnItemChanged},
    {WM_NOTIFY, NM_DBLCLK, kReportList, &ReportDlg::OnDoubleClick},
};

class ReportList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterDialogTemplate(kReportDialog); }
    void SetUp() override
    {
        ASSERT_TRUE(dlg.Create());
        window = Widget(dlg.m_hWnd);
        window->show();  // the template is not WS_VISIBLE
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        view = Widget(dlg.list.m_hWnd);
    }
    void TearDown() override { dlg.DestroyWindow(); }

    // A row's rectangle in the list widget's own coordinates: the list gives
    // it in client coordinates, which begin inside its frame.
    CRect InWidget(int row)
    {
        CRect r;
        EXPECT_TRUE(dlg.list.GetItemRect(row, &r, LVIR_BOUNDS));
        r.OffsetRect(view->contentsRect().left(), view->contentsRect().top());
        return r;
    }
    // The middle of row `row` in column `col`, in the dialog window's coordinates.
    QPoint At(int row, int col = 0)
    {
        const CRect r = InWidget(row);
        int x = r.left;
        for (int c = 0; c < col; ++c) x += dlg.list.GetColumnWidth(c);
        return view->mapTo(window, QPoint(x + dlg.list.GetColumnWidth(col) / 2, (r.top + r.bottom) / 2));
    }
    void Click(const QPoint& at) { QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }

    ReportDlg dlg;
    QWidget* window = nullptr;
    QWidget* view = nullptr;
};

TEST_F(ReportList, ColumnsAndRowsReadBack)
{
    CListCtrl& list = dlg.list;
    ASSERT_NE(list.m_hWnd, nullptr) << "DDX_Control attached it";
    EXPECT_NE(dynamic_cast<CListCtrl*>(dlg.GetDlgItem(kReportList)), nullptr) << "GetDlgItem's is one too";
    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.GetColumnHeading(0), "基準");
    EXPECT_EQ(list.GetColumnHeading(2), "ﾒﾓ");
    EXPECT_EQ(list.GetColumnHeading(3), "");
    EXPECT_EQ(list.GetColumnWidth(1), 80);

    // Rows where they are asked for; past the end appends, before the first fails.
    EXPECT_EQ(list.InsertItem(1, "ｶｽﾀﾑ"), 1);
    EXPECT_EQ(list.InsertItem(99, "末尾"), 5);
    EXPECT_EQ(list.InsertItem(-1, "x"), -1);
    EXPECT_EQ(list.GetItemCount(), 6);
    EXPECT_TRUE(list.SetItemText(1, 2, "測定 3回"));
    EXPECT_FALSE(list.SetItemText(1, 3, "no column"));
    EXPECT_FALSE(list.SetItemText(6, 0, "no row"));
    dlg.newTexts.clear();  // the first column's texts of OnInitDialog
    EXPECT_TRUE(list.SetItemText(5, 0, "末尾"));
    EXPECT_TRUE(list.SetItemText(5, 0, "最後"));
    EXPECT_EQ(dlg.newTexts, std::vector<int>{5}) << "a new text in the first column is told, the same one not";
    struct Cell {
        int row, sub;
        const char* text;
    };
    for (const Cell& c : {Cell{0, 0, "D65"}, Cell{0, 1, "0"}, Cell{1, 0, "ｶｽﾀﾑ"}, Cell{1, 1, ""},
                          Cell{1, 2, "測定 3回"}, Cell{2, 0, "A"}, Cell{2, 1, "7"}, Cell{5, 0, "最後"},
                          Cell{6, 0, ""}, Cell{0, 3, ""}, Cell{-1, 0, ""}}) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.sub);
        EXPECT_EQ(list.GetItemText(c.row, c.sub), c.text);
    }

    // A column put in between takes its place: the texts right of it move along.
    EXPECT_EQ(list.InsertColumn(1, "Y", LVCFMT_RIGHT, 40), 1);
    EXPECT_EQ(list.GetItemText(2, 1), "");
    EXPECT_EQ(list.GetItemText(2, 2), "7");
    EXPECT_EQ(list.GetColumnHeading(2), "X");

    EXPECT_TRUE(list.DeleteItem(1));
    EXPECT_FALSE(list.DeleteItem(5));
    EXPECT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(list.GetItemText(1, 0), "A");
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_TRUE(dlg.heard.empty()) << "rows put in and taken out change no state";
}

TEST_F(ReportList, ColumnWidthsFitWhatTheyAreAskedTo)
{
    CListCtrl& list = dlg.list;
    const QFontMetrics metrics = view->fontMetrics();
    const char* heading = "ﾃﾞﾊﾞｲｽの基準値ｶﾗｰ";
    ASSERT_EQ(list.InsertColumn(3, heading), 3);
    const int headingWidth = metrics.horizontalAdvance(QString::fromUtf8(heading));
    EXPECT_GE(list.GetColumnWidth(3), headingWidth) << "-1 fits the heading";
    EXPECT_LE(list.GetColumnWidth(3), headingWidth + 40);

    const char* longText = "とても長いﾒﾓの文字列がここに入ります";
    list.SetItemText(0, 2, longText);
    const int textWidth = metrics.horizontalAdvance(QString::fromUtf8(longText));
    EXPECT_TRUE(list.SetColumnWidth(2, LVSCW_AUTOSIZE));
    EXPECT_GE(list.GetColumnWidth(2), textWidth);
    EXPECT_TRUE(list.SetColumnWidth(2, 30));
    EXPECT_EQ(list.GetColumnWidth(2), 30);
    // The last column fitted to its heading fills the rest of the list.
    EXPECT_TRUE(list.SetColumnWidth(3, LVSCW_AUTOSIZE_USEHEADER));
    CRect client;
    list.GetClientRect(&client);
    const int left = 90 + 80 + 30;
    EXPECT_GE(left + list.GetColumnWidth(3), client.Width() - 4);
    EXPECT_FALSE(list.SetColumnWidth(4, 10));
}

// A click on a row selects it, the keys move the selection, a double click
// is told with the row under the mouse.
TEST_F(ReportList, TheUsersSelectionReachesTheMessageMap)
{
    CListCtrl& list = dlg.list;
    Click(At(1, 2));  // in the last column: the row is selected whole
    EXPECT_EQ(dlg.heard, (std::vector<Heard>{{kChanged, 1, 0, kBoth}}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_TRUE(list.HasFocus());

    dlg.heard.clear();
    Click(At(3));
    EXPECT_EQ(dlg.heard, (std::vector<Heard>{{kChanged, 1, kBoth, 0}, {kChanged, 3, 0, kBoth}}))
        << "the row that loses the selection first";

    struct Step {
        Qt::Key key;
        int selected;
    };
    for (const Step& s : {Step{Qt::Key_Up, 2}, Step{Qt::Key_Down, 3}, Step{Qt::Key_Down, 3}, Step{Qt::Key_Home, 0},
                          Step{Qt::Key_Up, 0}, Step{Qt::Key_End, 3}, Step{Qt::Key_Left, 3}}) {
        SCOPED_TRACE(testing::Message() << "key " << s.key);
        const int before = list.GetNextItem(-1, LVNI_SELECTED);
        dlg.heard.clear();
        Key(s.key);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), s.selected);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), s.selected);
        if (before == s.selected) EXPECT_TRUE(dlg.heard.empty());
        else EXPECT_EQ(dlg.heard, (std::vector<Heard>{{kChanged, before, kBoth, 0}, {kChanged, s.selected, 0, kBoth}}));
    }

    dlg.heard.clear();
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, At(2, 1));
    EXPECT_EQ(dlg.heard, (std::vector<Heard>{{kChanged, 3, kBoth, 0}, {kChanged, 2, 0, kBoth}, {kDouble, 2, 0, 0}}));

    // Below the last row: no row, and the click there took the selection away.
    dlg.heard.clear();
    const CRect last = InWidget(3);
    const QPoint below = view->mapTo(window, QPoint(last.left + 20, last.bottom + 20));
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, below);
    ASSERT_FALSE(dlg.heard.empty());
    EXPECT_EQ(dlg.heard.back(), (Heard{kDouble, -1, 0, 0}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
}

TEST_F(ReportList, TheProgramsSelectionIsToldToo)
{
    CListCtrl& list = dlg.list;
    EXPECT_TRUE(list.SetItemState(1, kBoth, kBoth));
    EXPECT_EQ(dlg.heard, (std::vector<Heard>{{kChanged, 1, 0, kBoth}}));
    EXPECT_EQ(list.GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);

    // One row at most: the next takes the selection and the focus.
    dlg.heard.clear();
    EXPECT_TRUE(list.SetItemState(2, kBoth, kBoth));
    EXPECT_EQ(dlg.heard, (std::vector<Heard>{{kChanged, 1, kBoth, 0}, {kChanged, 2, 0, kBoth}}));
    EXPECT_EQ(list.GetItemState(1, kBoth), 0u);

    dlg.heard.clear();
    EXPECT_TRUE(list.SetItemState(-1, 0, LVIS_SELECTED));  // every row
    EXPECT_EQ(dlg.heard, (std::vector<Heard>{{kChanged, 2, kBoth, LVIS_FOCUSED}}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_ALL), 0);
    EXPECT_EQ(list.GetNextItem(2, LVNI_ALL), 3);
    EXPECT_EQ(list.GetNextItem(3, LVNI_ALL), -1);
    EXPECT_FALSE(list.SetItemState(4, kBoth, kBoth));

    // The selected row moves with the rows put in before it, without a word;
    // deleted, it is told losing its states.
    list.SetItemState(2, kBoth, kBoth);
    dlg.heard.clear();
    list.InsertItem(0, "新");
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
    EXPECT_TRUE(dlg.heard.empty());
    EXPECT_TRUE(list.DeleteItem(3));
    EXPECT_EQ(dlg.heard, (std::vector<Heard>{{kChanged, 3, kBoth, 0}}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3) << "the focus passes on to the next row";
    EXPECT_EQ(list.GetItemText(3, 0), "D50");

    // A row far down is scrolled into view.
    for (int i = 0; i < 30; ++i) list.InsertItem(list.GetItemCount(), "行");
    const int last = list.GetItemCount() - 1;
    CRect client, row;
    list.GetClientRect(&client);
    list.GetItemRect(last, &row);
    ASSERT_GT(row.bottom, client.bottom);
    EXPECT_TRUE(list.EnsureVisible(last, FALSE));
    list.GetItemRect(last, &row);
    EXPECT_LE(row.bottom, client.bottom);
    EXPECT_GE(row.top, 0);
    EXPECT_FALSE(list.EnsureVisible(last + 1, FALSE));
}

// What the list shows: the selected row highlighted across every column,
// gridlines when asked for, a right-aligned column's texts at its right.
TEST_F(ReportList, TheListLooksLikeAReport)
{
    CListCtrl& list = dlg.list;
    for (int row = 0; row < 4; ++row) list.SetItemText(row, 1, "12");
    list.SetItemState(1, kBoth, kBoth);
    const CRect r0 = InWidget(0), r1 = InWidget(1);
    const int w0 = list.GetColumnWidth(0), w1 = list.GetColumnWidth(1), w2 = list.GetColumnWidth(2);

    const auto shot = [&] { return view->grab().toImage(); };
    QImage image = shot();
    const QRgb base = image.pixel(r0.left + w0 + w1 + w2 - 10, r0.top + 2);  // blank: row 0, column 2
    const QRgb selected = image.pixel(r1.left + 3, r1.top + 3);
    EXPECT_NE(selected, base);
    EXPECT_EQ(image.pixel(r1.left + w0 + w1 + w2 - 10, r1.top + 3), selected) << "the whole row is highlighted";

    // Text ink in row 0: "D65" at the left of column 0, "12" at the right of column 1.
    const auto inkColumns = [&](const QImage& img, int from, int to) {
        std::vector<int> xs;
        for (int x = from; x < to; ++x)
            for (int y = r0.top + 1; y < r0.bottom - 1; ++y)
                if (qGray(img.pixel(x, y)) < qGray(base) - 100) {
                    xs.push_back(x);
                    break;
                }
        return xs;
    };
    const std::vector<int> left = inkColumns(image, r0.left + 2, r0.left + w0 - 2);
    const std::vector<int> right = inkColumns(image, r0.left + w0 + 2, r0.left + w0 + w1 - 2);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    EXPECT_LT(left.back(), r0.left + w0 / 2);
    EXPECT_GT(right.front(), r0.left + w0 + w1 / 2);

    // Gridlines: a line at the column's edge and below the row.
    const QPoint edge(r0.left + w0 - 1, r0.top + 2);
    const QPoint under(r0.left + w0 + 5, r0.bottom - 1);
    EXPECT_NE(image.pixel(edge), base);
    EXPECT_NE(image.pixel(under), base);
    EXPECT_EQ(list.SetExtendedStyle(LVS_EX_FULLROWSELECT), LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    image = shot();
    EXPECT_EQ(image.pixel(edge), base);
    EXPECT_EQ(image.pixel(under), base);
}

// Named for screen readers by its label, whose mnemonic gives it the focus.
TEST_F(ReportList, ItsLabelNamesItAndItsMnemonicFocusesIt)
{
    EXPECT_EQ(view->accessibleName(), "基準ﾘｽﾄ");  // a label's closing colon is not said
    Widget(dlg.GetDlgItem(IDOK)->m_hWnd)->setFocus();
    ASSERT_FALSE(dlg.list.HasFocus());
    Key(Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(dlg.list.HasFocus());
    EXPECT_EQ(dlg.list.GetNextItem(-1, LVNI_FOCUSED), -1) << "the focus alone makes no row the focused one";
    Key(Qt::Key_Down);
    EXPECT_EQ(dlg.list.GetNextItem(-1, LVNI_SELECTED), 0) << "Down starts at the first row";
}

}  // namespace
}  // namespace velk
