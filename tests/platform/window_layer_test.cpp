// SPDX-License-Identifier: MIT
// The window layer's controls, timers, message boxes and dispatch, on a
// dialog of the test's own built from template 102.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/qt/progress_bar.h"
#include "platform/window.h"
#include "res/register_resources.h"
#include "res/resource.h"
#include "platform/qt/handles.h"

namespace velk {
namespace {

using Clock = std::chrono::steady_clock;

// The main window's template, with handlers that record what arrives. Every message goes through
// kMap.
class TestDlg : public CDialog {
public:
    TestDlg() : CDialog(IDD_SENSOR_DIALOG) {}

    // Every tick's time is recorded, whatever its id. Only id 1 goes on to the block and the box
    // handling.
    void OnTimer(UINT_PTR id)
    {
        ticks.push_back(Clock::now());
        if (id != 1) return;
        // On the first tick the handler busy-waits instead of yielding, so the event loop cannot
        // run and deliver ticks during the block. blockEnded marks when the block ended.
        if (blockFirstTickMs > 0 && ticks.size() == 1) {
            const auto until = Clock::now() + std::chrono::milliseconds(blockFirstTickMs);
            while (Clock::now() < until) {
            }
            blockEnded = Clock::now();
        }
        // While OnConnectClicked's box is open, ticks still arrive here. The third one reads the
        // modal QMessageBox's text, caption, detail and icon, then accepts it, which lets
        // MessageBox return.
        if (inBox) {
            ++ticksInBox;
            if (ticksInBox == 3)
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    seenText = box->text().toStdString();
                    seenCaption = box->windowTitle().toStdString();
                    seenDetail = box->detailedText().toStdString();
                    seenIcon = box->icon();
                    box->accept();
                }
        }
    }
    // inBox is true only across the modal call. MessageBox returns only after OnTimer has closed
    // the box, so the test depends on ticks being dispatched during the modal loop.
    void OnConnectClicked()
    {
        inBox = true;
        MessageBox("ﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません", "ﾃﾞﾊﾞｲｽｴﾗｰ", MB_ICONWARNING, "COM3 (/dev/x): busy\n");
        inBox = false;
    }
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar)
    {
        // The slider's own position is read by TBM_GETPOS while the handler runs, so it shows
        // where the thumb is once the action has been applied.
        events.push_back({WM_HSCROLL, code, static_cast<int>(pos), static_cast<int>(bar->SendMessage(TBM_GETPOS))});
    }
    void OnReleased(NMHDR* header, LRESULT* result)
    {
        // The notification's code and sender id are recorded, and the result is set to 0.
        events.push_back({WM_NOTIFY, header->code, static_cast<int>(header->idFrom), 0});
        *result = 0;
    }

    // The defaulted equality lets whole event vectors be compared in EXPECT_EQ.
    struct Event {
        UINT message;
        UINT code;
        int arg;
        int position;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    std::vector<Clock::time_point> ticks;
    // Zero turns the first-tick block off.
    int blockFirstTickMs = 0;
    Clock::time_point blockEnded;
    bool inBox = false;
    int ticksInBox = 0;
    std::string seenText, seenCaption, seenDetail;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;

protected:
    bool OnWindowMessage(Message& msg) override { return DispatchThroughMap(*this, kMap, msg); }

private:
    // The array size must match the number of entries defined below.
    static const MessageMapEntry<TestDlg> kMap[4];
};

// The WM_TIMER entry passes any timer id on, as the send with id 7 below shows. Scroll messages
// come from any control. The release notification is taken only from IDC_LED_SLIDER.
const MessageMapEntry<TestDlg> TestDlg::kMap[4] = {
    {WM_TIMER, 0, kFromWindow, &TestDlg::OnTimer},
    {WM_COMMAND, BN_CLICKED, IDC_CONNECT, &TestDlg::OnConnectClicked},
    {WM_HSCROLL, 0, kAnyControl, &TestDlg::OnHScroll},
    {WM_NOTIFY, NM_RELEASEDCAPTURE, IDC_LED_SLIDER, &TestDlg::OnReleased},
};

// Each test gets a freshly created window. Tests that destroy it midway create it again, so
// TearDown always has a window to destroy.
class WindowLayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dlg.Create()); }
    void TearDown() override { dlg.DestroyWindow(); }
    // Only for ids the template holds: GetDlgItem gives null for any other id, as 9999 shows
    // below.
    CWnd& Item(int id) { return *dlg.GetDlgItem(id); }
    TestDlg dlg;
};

TEST_F(WindowLayerTest, ComboBoxMessages)
{
    CWnd& combo = Item(IDC_PORT_SELECTOR);
    // The four strings keep the order they were added in, at indexes 0 to 3.
    for (const char* text : {"(自動認識)", "COM1", "COM12", "com1"})
        combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(combo.SendMessage(CB_GETCURSEL), -1);
    EXPECT_EQ(combo.GetWindowText(), "") << "no selection, no text";

    struct Find {
        int start;
        const char* text;
        LRESULT found;
    };
    // The cases show how the search works. It ignores case, since "com12" finds 2. It starts after
    // the given index and wraps around: from 1, "COM1" finds "com1" at 3, and from 3 it wraps to
    // 1. It matches whole strings only, so "COM" fails, and the empty string fails. A start of -1
    // searches from the first item.
    const Find finds[] = {{-1, "com12", 2}, {-1, "COM1", 1}, {1, "COM1", 3}, {3, "COM1", 1},
                          {-1, "COM", CB_ERR}, {-1, "", CB_ERR}, {-1, "(自動認識)", 0}};
    for (const Find& f : finds) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(combo.SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(f.start), reinterpret_cast<LPARAM>(f.text)),
                  f.found);
    }
    EXPECT_EQ(combo.SendMessage(CB_SETCURSEL, 2), 2);
    EXPECT_EQ(combo.GetWindowText(), "COM12");
    // Index 4 is one past the last item, so the call answers CB_ERR.
    EXPECT_EQ(combo.SendMessage(CB_SETCURSEL, 4), CB_ERR);
    EXPECT_EQ(combo.SendMessage(CB_GETCURSEL), -1) << "an index past the end clears the selection";
}

// The port map's template for its list box: what the user selects notifies,
// what the program sets does not.
class ListDlg : public CDialog {
public:
    ListDlg() : CDialog(IDD_PORT_MAP) {}
    // The handler reads the selection at notification time, so it records the line the user has
    // just chosen.
    void OnSelChange() { selections.push_back(static_cast<int>(GetDlgItem(IDC_MAP_LINES)->SendMessage(LB_GETCURSEL))); }
    std::vector<int> selections;

protected:
    bool OnWindowMessage(Message& msg) override { return DispatchThroughMap(*this, kMap, msg); }

private:
    static const MessageMapEntry<ListDlg> kMap[1];
};
const MessageMapEntry<ListDlg> ListDlg::kMap[1] = {{WM_COMMAND, LBN_SELCHANGE, IDC_MAP_LINES, &ListDlg::OnSelChange}};

TEST(ListBox, MessagesAndTheUsersSelection)
{
    ListDlg dlg;
    ASSERT_TRUE(dlg.Create());
    // A window that is not exposed does not take the mouse click below, so the test shows it and
    // waits for it.
    Widget(dlg.m_hWnd)->show();  // the template is not WS_VISIBLE: a modal run would show it
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Widget(dlg.m_hWnd)));
    CWnd& list = *dlg.GetDlgItem(IDC_MAP_LINES);
    for (const char* text : {"COM3 = /dev/ttyUSB0", "COM9 = ﾃﾞﾊﾞｲｽなし", "COM12 = x"})
        list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(list.SendMessage(LB_GETCOUNT), 3);
    EXPECT_EQ(list.SendMessage(LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(list.SendMessage(LB_SETITEMDATA, 1, 9), 0);
    EXPECT_EQ(list.SendMessage(LB_GETITEMDATA, 1), 9);
    // Index 3 is past the last of three lines, so the call answers LB_ERR.
    EXPECT_EQ(list.SendMessage(LB_SETITEMDATA, 3, 1), LB_ERR);
    const auto length = list.SendMessage(LB_GETTEXTLEN, 1);
    // The buffer is one byte longer than the reported length to hold the terminating null, and
    // EXPECT_STREQ reads only up to that null.
    std::string text(static_cast<std::size_t>(length) + 1, '?');
    EXPECT_EQ(list.SendMessage(LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text.data())), length);
    EXPECT_STREQ(text.c_str(), "COM9 = ﾃﾞﾊﾞｲｽなし");
    EXPECT_EQ(list.SendMessage(LB_GETTEXTLEN, 5), LB_ERR);

    EXPECT_EQ(list.SendMessage(LB_SETCURSEL, 2), 2);
    EXPECT_EQ(list.SendMessage(LB_GETCURSEL), 2);
    EXPECT_TRUE(dlg.selections.empty()) << "the program's own selection does not notify";

    // A click on the second line, delivered to the window at its position.
    auto* widget = qobject_cast<QListWidget*>(Widget(list.m_hWnd));
    const QPoint at = widget->viewport()->mapTo(Widget(dlg.m_hWnd), widget->visualItemRect(widget->item(1)).center());
    QTest::mouseClick(Widget(dlg.m_hWnd)->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(dlg.selections, std::vector<int>{1});

    // Setting -1 clears the selection. Neither this nor the reset below adds a notification
    // (checked at the size test).
    EXPECT_EQ(list.SendMessage(LB_SETCURSEL, static_cast<WPARAM>(-1)), 0);
    EXPECT_EQ(list.SendMessage(LB_GETCURSEL), LB_ERR);
    list.SendMessage(LB_RESETCONTENT);
    EXPECT_EQ(list.SendMessage(LB_GETCOUNT), 0);
    EXPECT_EQ(dlg.selections.size(), 1u);

    // The drop-down list's item data and emptying, beside it.
    CWnd& combo = *dlg.GetDlgItem(IDC_MAP_DEVICE);
    combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("/dev/serial/by-id/a"));
    EXPECT_EQ(combo.SendMessage(CB_SETITEMDATA, 0, 42), 0);
    EXPECT_EQ(combo.SendMessage(CB_GETITEMDATA, 0), 42);
    // Index 1 is past the single item, so the call answers CB_ERR.
    EXPECT_EQ(combo.SendMessage(CB_GETITEMDATA, 1), CB_ERR);
    combo.SendMessage(CB_RESETCONTENT);
    EXPECT_EQ(combo.SendMessage(CB_GETCOUNT), 0);
    dlg.DestroyWindow();
}

// The About box's template, with a paint of the test's own left of its texts
// and under its icon, where nothing else is drawn.
class PaintDlg : public CDialog {
public:
    // Only a reference to the surface is kept, so the surface must outlive the dialog.
    explicit PaintDlg(const Surface& surface) : CDialog(IDD_ABOUTBOX), surface_(surface) {}
    void OnPaint()
    {
        CPaintDC dc(this);
        // The source columns 5 to 14 land at x 4 to 13. Red columns 5 to 9 become x 4 to 8, and
        // green columns 10 to 14 become x 9 to 13, all on rows 50 to 59.
        dc.DrawSurface(4, 50, surface_, CRect{5, 0, 15, 10});
        // Only source columns 15 to 19 and rows 5 to 9 exist, so a 5 × 5 green square is drawn at
        // x 30 to 34 and y 50 to 54, and the rest stays background.
        dc.DrawSurface(30, 50, surface_, CRect{15, 5, 25, 15});  // partly beyond the surface
    }

protected:
    bool OnWindowMessage(Message& msg) override { return DispatchThroughMap(*this, kMap, msg); }

private:
    const Surface& surface_;
    static const MessageMapEntry<PaintDlg> kMap[1];
};
const MessageMapEntry<PaintDlg> PaintDlg::kMap[1] = {{WM_PAINT, 0, kFromWindow, &PaintDlg::OnPaint}};

TEST(Paint, ASurfaceIsPaintedPartByPartFromItsOwnPixels)
{
    Surface surface;
    surface.Resize(20, 10);
    {
        Canvas canvas(surface);
        canvas.FillRect(CRect{0, 0, 10, 10}, RgbPixel(255, 0, 0));
        canvas.FillRect(CRect{10, 0, 20, 10}, RgbPixel(0, 160, 0));
    }
    // This yellow pixel lies in the first copy: x 12 - 5 + 4 = 11 and y 9 + 50 = 59, the {11, 59}
    // entry below.
    surface.Row(9)[12] = RgbPixel(255, 255, 0);  // the program's own
    PaintDlg dlg(surface);
    ASSERT_TRUE(dlg.Create());
    const QImage shown = Widget(dlg.m_hWnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The point (60, 60) is outside both drawn areas. The asserts make sure the background can
    // tell red and green apart.
    const QRgb background = shown.pixel(60, 60);
    const QRgb red = qRgb(255, 0, 0);
    const QRgb green = qRgb(0, 160, 0);
    ASSERT_NE(background, red);
    ASSERT_NE(background, green);
    const struct {
        int x, y;
        QRgb colour;
    } expected[] = {
        {4, 50, red},         {8, 59, red},        {9, 50, green},       {13, 58, green},
        {11, 59, qRgb(255, 255, 0)}, {14, 50, background}, {4, 60, background}, {3, 50, background},
        {30, 50, green},      {34, 54, green},     {35, 50, background}, {30, 55, background},
    };
    // Points just outside each drawn area, such as (14, 50), (4, 60), (35, 50) and (30, 55), must
    // show the background.
    for (const auto& e : expected) EXPECT_EQ(shown.pixel(e.x, e.y), e.colour) << e.x << "," << e.y;
    dlg.DestroyWindow();
}

TEST_F(WindowLayerTest, ProgressBarShowsAPositionOutsideItsRangeAtTheNearestEnd)
{
    CWnd& bar = Item(IDC_BAR_RED);
    auto* widget = dynamic_cast<ProgressBar*>(Widget(bar.m_hWnd));
    ASSERT_NE(widget, nullptr);
    // The call answers with the previous range packed as MAKELPARAM(low, high), here the default 0
    // to 100.
    EXPECT_EQ(bar.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 1023)), MAKELPARAM(0, 100));
    EXPECT_EQ(widget->Orientation(), Qt::Vertical);
    const std::pair<int, int> cases[] = {{500, 500}, {1023, 1023}, {5000, 1023}, {-3, 0}, {0, 0}};
    for (const auto& [pos, shown] : cases) {
        // The cast goes through LPARAM so that -3 is passed sign-extended.
        bar.SendMessage(PBM_SETPOS, static_cast<WPARAM>(static_cast<LPARAM>(pos)));
        // The bar shows a position outside its range at the nearest end: 5000 shows as 1023 and -3
        // shows as 0.
        EXPECT_EQ(widget->Position(), shown) << pos;
    }
}

TEST_F(WindowLayerTest, UpDownRangeIsPackedUpperLowLowerHigh)
{
    // MAKELPARAM(127, -128) puts the upper limit 127 in the low word and the lower limit -128 in
    // the high word.
    dlg.GetDlgItem(1043)->SendMessage(UDM_SETRANGE, 0, MAKELPARAM(127, -128));
    auto* edit = qobject_cast<QLineEdit*>(Widget(Item(IDC_OFFSET_RED).m_hWnd));
    edit->setText("-128");
    QTest::keyClick(edit, Qt::Key_Down);
    // At the lower limit, Down leaves the value at -128.
    EXPECT_EQ(edit->text(), "-128");
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "-127");

    // Before any range the platform's default runs from 100 down to 0: up decreases.
    auto* cap = qobject_cast<QLineEdit*>(Widget(Item(IDC_CAP_RED).m_hWnd));
    cap->setText("50");
    QTest::keyClick(cap, Qt::Key_Up);
    // With that default, Up on 50 gives 49.
    EXPECT_EQ(cap->text(), "49");
}

TEST_F(WindowLayerTest, TrackbarNotifiesEveryScrollActionAndTheRelease)
{
    CWnd& slider = Item(IDC_LED_SLIDER);
    // The range becomes 0 to 255. FALSE is passed as the wParam.
    slider.SendMessage(TBM_SETRANGE, FALSE, MAKELPARAM(0, 255));
    auto* widget = qobject_cast<QSlider*>(Widget(slider.m_hWnd));
    // The key clicks only act on the slider once it has the focus.
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Right);
    QTest::keyClick(widget, Qt::Key_PageDown);
    QTest::keyClick(widget, Qt::Key_Up);
    QTest::keyClick(widget, Qt::Key_End);
    using E = TestDlg::Event;
    // Each key gives its action and then TB_ENDTRACK, with the position read after the move. Right
    // steps 1 to reach 1. PageDown steps 51 to reach 52. Up steps back 1 to reach 51. End reaches
    // 255.
    EXPECT_EQ(dlg.events, (std::vector<E>{{WM_HSCROLL, TB_LINEDOWN, 0, 1},
                                          {WM_HSCROLL, TB_ENDTRACK, 0, 1},
                                          {WM_HSCROLL, TB_PAGEDOWN, 0, 52},
                                          {WM_HSCROLL, TB_ENDTRACK, 0, 52},
                                          {WM_HSCROLL, TB_LINEUP, 0, 51},
                                          {WM_HSCROLL, TB_ENDTRACK, 0, 51},
                                          {WM_HSCROLL, TB_BOTTOM, 0, 255},
                                          {WM_HSCROLL, TB_ENDTRACK, 0, 255}}));

    // A click on the channel left of the thumb: a page back, then the release.
    dlg.events.clear();
    // The slider stands at 255 after End, so a style option with that position locates the handle.
    // The click goes 20 pixels left of it, at mid-height.
    QStyleOptionSlider option;
    option.initFrom(widget);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = 255;
    option.sliderPosition = 255;
    const QRect handle = widget->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(handle.left() - 20, widget->height() / 2));
    // Only the first, the second-last and the last events are checked, so other events may come
    // between them.
    ASSERT_GE(dlg.events.size(), 3u);
    // One page back from 255 is 255 - 51 = 204.
    EXPECT_EQ(dlg.events.front(), (E{WM_HSCROLL, TB_PAGEUP, 0, 204}));
    EXPECT_EQ(dlg.events[dlg.events.size() - 2], (E{WM_HSCROLL, TB_ENDTRACK, 0, 204}));
    EXPECT_EQ(dlg.events.back(), (E{WM_NOTIFY, NM_RELEASEDCAPTURE, IDC_LED_SLIDER, 0}));
}

// A tick that comes due while a handler runs arrives once afterwards, not as
// a backlog; KillTimer stops the ticks.
TEST_F(WindowLayerTest, ALateTickNeverPilesUp)
{
    // 200 ms is four periods of the 50 ms timer, all spent busy in the first tick's handler.
    dlg.blockFirstTickMs = 200;  // four periods
    dlg.SetTimer(1, 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.ticks.size() >= 3; }, 3000));
    std::size_t soonAfter = 0;
    for (std::size_t i = 1; i < dlg.ticks.size(); ++i)
        if (dlg.ticks[i] - dlg.blockEnded < std::chrono::milliseconds(25)) ++soonAfter;
    EXPECT_LE(soonAfter, 1u);
    // KillTimer answers TRUE for a running timer. No tick may follow within 120 ms, and a second
    // kill answers FALSE.
    EXPECT_EQ(dlg.KillTimer(1), TRUE);
    const std::size_t stopped = dlg.ticks.size();
    QTest::qWait(120);
    EXPECT_EQ(dlg.ticks.size(), stopped);
    EXPECT_EQ(dlg.KillTimer(1), FALSE);
}

// The real message box: text, caption, icon and expandable detail, modal,
// while the window's ticks go on.
TEST_F(WindowLayerTest, TicksContinueWhileAMessageBoxIsOpen)
{
    dlg.SetTimer(1, 20);
    // The click runs OnConnectClicked, whose modal box closes on the third tick in the box, about
    // 60 ms after the 20 ms timer starts.
    QTest::mouseClick(Widget(Item(IDC_CONNECT).m_hWnd), Qt::LeftButton);  // returns once the box is closed
    EXPECT_FALSE(dlg.inBox);
    EXPECT_EQ(dlg.ticksInBox, 3);
    EXPECT_EQ(dlg.seenText, "ﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません");
    EXPECT_EQ(dlg.seenCaption, "ﾃﾞﾊﾞｲｽｴﾗｰ");
    EXPECT_EQ(dlg.seenDetail, "COM3 (/dev/x): busy\n");
    EXPECT_EQ(dlg.seenIcon, QMessageBox::Warning);
}

// A message goes to the kind of window it is sent to: the dialog's own window
// routes it through the message map; a control answers its own kind's
// messages and 0 to any other, as do the controls that take none.
TEST_F(WindowLayerTest, AMessageReachesTheKindOfWindowItIsSentTo)
{
    // Id 7 still reaches OnTimer and is recorded, although only id 1 takes the further branches
    // there.
    static_cast<CWnd&>(dlg).SendMessage(WM_TIMER, 7);
    EXPECT_EQ(dlg.ticks.size(), 1u);

    auto* slider = qobject_cast<QSlider*>(Widget(Item(IDC_LED_SLIDER).m_hWnd));
    ASSERT_NE(slider, nullptr);
    // The slider is set through Qt directly, so TBM_GETPOS must read 200.
    slider->setRange(0, 255);
    slider->setSliderPosition(200);
    Item(IDC_PORT_SELECTOR).SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("COM1"));
    struct Case {
        int id;
        UINT message;
        LPARAM lParam;
        LRESULT answer;
    };
    // Each control answers its own kind's messages, and any other message gets 0. PBM_SETRANGE
    // answers the previous default range of 0 to 100.
    const Case cases[] = {
        {IDC_LED_SLIDER, TBM_GETPOS, 0, 200},
        {IDC_LED_SLIDER, CB_GETCOUNT, 0, 0},
        {IDC_PORT_SELECTOR, CB_GETCOUNT, 0, 1},
        {IDC_PORT_SELECTOR, TBM_GETPOS, 0, 0},
        {IDC_BAR_RED, PBM_SETRANGE, MAKELPARAM(0, 50), MAKELPARAM(0, 100)},
        {IDC_BAR_RED, CB_GETCOUNT, 0, 0},
        {IDC_RECEIVED, CB_GETCOUNT, 0, 0},
        {IDC_CAP_RED, TBM_GETPOS, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " message " << c.message);
        EXPECT_EQ(Item(c.id).SendMessage(c.message, 0, c.lParam), c.answer);
    }
}

// A check box (here one drawn as a push button) answers and takes its check
// by message, as the user's click leaves it; a push button has none.
TEST_F(WindowLayerTest, ACheckBoxAnswersAndTakesItsCheckByMessage)
{
    CWnd& box = Item(IDC_OFFSET_MODE);
    // The box is enabled first so the click below can take effect.
    box.EnableWindow(TRUE);
    EXPECT_EQ(box.SendMessage(BM_GETCHECK), BST_UNCHECKED);
    QTest::mouseClick(Widget(box), Qt::LeftButton);
    EXPECT_EQ(box.SendMessage(BM_GETCHECK), BST_CHECKED);
    box.SendMessage(BM_SETCHECK, BST_UNCHECKED);
    EXPECT_EQ(box.SendMessage(BM_GETCHECK), BST_UNCHECKED);
    box.SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(box.SendMessage(BM_GETCHECK), BST_CHECKED);
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(Widget(box))->isChecked());

    // A push button keeps no check: setting one leaves BM_GETCHECK at BST_UNCHECKED.
    Item(IDC_CONNECT).SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(Item(IDC_CONNECT).SendMessage(BM_GETCHECK), BST_UNCHECKED);
}

// A window the user cannot resize still takes the sizes the program gives
// it, and stays one the user cannot resize.
TEST_F(WindowLayerTest, TheProgramResizesAWindowOfFixedSize)
{
    QWidget* window = Widget(dlg);
    // A window of fixed size has equal minimum and maximum sizes.
    ASSERT_EQ(window->minimumSize(), window->maximumSize());
    CRect place;
    ASSERT_TRUE(dlg.GetNormalRect(&place));
    // The window is made 40 pixels shorter. Get must return the same rectangle, and the widget's
    // height must follow it.
    place.bottom -= 40;
    ASSERT_TRUE(dlg.SetNormalRect(place));
    CRect now;
    ASSERT_TRUE(dlg.GetNormalRect(&now));
    EXPECT_EQ(now, place);
    EXPECT_EQ(window->height(), place.Height());

    CRect frame;
    dlg.GetWindowRect(&frame);
    frame.right += 30;
    // Widening by 30 must give exactly that frame. The minimum and maximum move to the new size,
    // so the window stays of fixed size.
    dlg.MoveWindow(frame);
    dlg.GetWindowRect(&now);
    EXPECT_EQ(now, frame);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->maximumSize(), window->size());
}

TEST_F(WindowLayerTest, ControlsByIdAndWindowText)
{
    EXPECT_EQ(dlg.GetDlgItem(9999), nullptr);
    EXPECT_EQ(Item(IDC_LED_SLIDER).GetWindowText(), "Slider1");
    // EnableWindow answers whether the window was disabled before the call, so enabling gives TRUE
    // and disabling it again gives FALSE.
    EXPECT_EQ(Item(IDC_DISCONNECT).EnableWindow(TRUE), TRUE) << "it was disabled";
    EXPECT_EQ(Item(IDC_DISCONNECT).EnableWindow(FALSE), FALSE);

    const char* line = "$ADD0001,0002,0003,0004*1F\r\n";
    dlg.SetDlgItemText(IDC_RECEIVED, line);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_RECEIVED), line);
    char small[6];
    // A 6-byte buffer takes 5 bytes and the null, and the count returned is the number of bytes
    // copied.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_RECEIVED, small, sizeof small), 5);
    EXPECT_STREQ(small, "$ADD0");
    dlg.SetDlgItemText(IDC_RECEIVED, "受信");  // six bytes: a copy never ends inside a character
    // Each of the two characters is three bytes in UTF-8. With room for 4 bytes, the copy stops
    // after 3 rather than split the second character.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_RECEIVED, small, 5), 3);
    EXPECT_STREQ(small, "受");
}

// A posted call runs from the loop after the handler that posted it, in the
// order posted; one still queued when the window goes is dropped.
TEST_F(WindowLayerTest, APostedCallRunsAfterTheHandlerAndNeverAfterTheWindow)
{
    std::vector<std::string> order;
    dlg.PostCall([&] { order.push_back("first"); });
    dlg.PostCall([&] { order.push_back("second"); });
    // This runs first because posted calls wait for the event loop, which runs only after the
    // current code returns.
    order.push_back("handler");
    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 2000));
    EXPECT_EQ(order, (std::vector<std::string>{"handler", "first", "second"}));

    bool late = false;
    dlg.PostCall([&] { late = true; });
    dlg.DestroyWindow();
    QTest::qWait(50);
    // The call was still queued when the window was destroyed, so it never runs.
    EXPECT_FALSE(late);
    ASSERT_TRUE(dlg.Create());  // for TearDown
}

// A watched handle calls back for each arrival of data until the watch ends,
// and the window's destruction ends it too.
TEST_F(WindowLayerTest, AWatchedHandleCallsBackWhileWatched)
{
    int fds[2];
    // The pipe is non-blocking so that drain's read loop ends when the pipe is empty instead of
    // blocking.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    int calls = 0;
    // drain empties the pipe before counting, so the read end stops being readable until the next
    // poke.
    const auto drain = [&] {
        char bytes[16];
        while (::read(fds[0], bytes, sizeof bytes) > 0) {
        }
        ++calls;
    };
    const auto poke = [&] { ASSERT_EQ(::write(fds[1], "x", 1), 1); };
    // -1 is refused with FALSE.
    EXPECT_EQ(dlg.WatchReadable(-1, drain), FALSE);
    ASSERT_EQ(dlg.WatchReadable(fds[0], drain), TRUE);
    EXPECT_EQ(calls, 0);
    poke();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 2000));
    poke();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, 2000));

    dlg.StopWatching(fds[0]);
    poke();
    QTest::qWait(50);
    EXPECT_EQ(calls, 2);

    // Draining by hand empties the last poke and makes calls 3. The handle is then watched again
    // so that destroying the window can end the watch.
    drain();  // calls 3
    ASSERT_EQ(dlg.WatchReadable(fds[0], drain), TRUE);
    dlg.DestroyWindow();
    poke();
    QTest::qWait(50);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(dlg.WatchReadable(fds[0], drain), FALSE) << "no window";
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(dlg.Create());
}

}  // namespace
}  // namespace velk

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // test discovery runs without ctest's environment
    // The QApplication is created before any test builds widgets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // This runs before any test creates a window.
    velk::RegisterResources();
    return RUN_ALL_TESTS();
}
