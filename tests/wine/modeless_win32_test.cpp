// SPDX-License-Identifier: MIT
// Dialogs beside the main window on the system's dialog manager: a modeless,
// resizable dialog with a chart area, its keys going through the modal loop
// of the main window's DoModal (DialogBoxIndirectParamW), its size, its
// place and its chart's messages as the system delivers them.
// The layer's headers first: <windows.h> comes with win32_api.h.
#include "platform/window.h"
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace velk {
namespace {

// Identifiers under which SetUpTestSuite registers the two templates; the dialogs' constructors
// name their template by these ids.
constexpr int kOwnerTemplate = 960;
constexpr int kToolTemplate = 961;
// Control ids shared by the templates, the message map (which routes the chart's messages by
// kChart) and Item(), which finds a control's native handle by id.
constexpr int kName = 1201;
constexpr int kWidth = 1202;
constexpr int kChart = 1203;
constexpr int kApply = 1204;

// Label style with WS_GROUP; each label's "&" mnemonic moves the focus to the control after it, as
// the Alt+K and Alt+N steps expect.
constexpr std::uint32_t kText = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr std::uint32_t kEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

constexpr DialogItem kOwnerItems[] = {
    {IDOK, ControlClass::Button, "終了(&X)", 7, 7, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
};
// The owner, run by DoModal in the tests that need a modal loop; its only item is the OK button.
const DialogTemplate kOwner{kOwnerTemplate, "主窓", 0, 0, 120, 40,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 9, "ＭＳ Ｐゴシック",
                            kOwnerItems};

// Order matters here: each label comes just before the control its mnemonic reaches, kName is the
// first tab stop (the statics have none), so showing the dialog focuses it, and Tab from the chart
// goes on to kApply. kApply is the default button, so Enter clicks it, and IDCANCEL reaches
// OnCancel.
constexpr DialogItem kToolItems[] = {
    {kNoId, ControlClass::Static, "名前(&N):", 7, 8, 40, 10, kText},
    {kName, ControlClass::Edit, "", 50, 6, 90, 12, kEditStyle},
    {kNoId, ControlClass::Static, "幅(&W):", 7, 23, 40, 10, kText},
    {kWidth, ControlClass::Edit, "", 50, 21, 90, 12, kEditStyle},
    {kNoId, ControlClass::Static, "ｶｰｿﾙ(&K):", 7, 38, 40, 10, kText},
    {kChart, ControlClass::ChartArea, "", 7, 50, 140, 80, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
    {kApply, ControlClass::Button, "適用(&A)", 150, 6, 45, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDCANCEL, ControlClass::Button, "閉じる", 150, 23, 45, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};
// WS_THICKFRAME and the minimise and maximise boxes make the tool resizable and maximisable; the
// resize test expects this template's client size to be the smallest it can be dragged to.
const DialogTemplate kTool{kToolTemplate, "道具", 0, 0, 200, 140,
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                               DS_SETFONT,
                           0, 9, "ＭＳ Ｐゴシック", kToolItems};

// One event as the chart delivered it; delta is non-zero only for the wheel, and the defaulted ==
// lets whole vectors be compared.
struct Input {
    UINT message;
    UINT flags;
    CPoint point;
    int delta;
    bool operator==(const Input&) const = default;
};

// Records what reaches it in public fields for the tests to read and reset between steps; log_ is
// shared with the owner so the order of events across both dialogs can be checked.
class ToolDialog : public CDialog {
public:
    ToolDialog(CWnd* owner, std::vector<std::string>& log) : CDialog(kToolTemplate, owner), log_(log) {}

    std::vector<Input> input;
    std::vector<UINT> keys;
    std::vector<CRect> sizes;  // {type, cx, cy, control}
    // The update rectangles of the latest chart paint, read before drawing.
    std::vector<CRect> painted;
    int paints = 0;
    // The fill used by the next chart paint; a test switches it to red to see which pixels a paint
    // changes.
    std::uint32_t colour = RgbPixel(0, 0, 255);
    // While true, the chart keeps the next Escape for itself instead of passing it on.
    bool selection = false;

    // Hides rather than closing, so Escape and the close box leave the window alive, as the tests
    // expect.
    void OnCancel() override
    {
        log_.push_back("cancel");
        ShowWindow(SW_HIDE);
    }
    void OnApply() { log_.push_back("apply"); }
    void OnDestroy() { log_.push_back("destroy tool"); }
    // Both WM_SIZE handlers store type, cx and cy and mark which window sent them, so the dialog's
    // and the chart's sizes can be told apart.
    void OnSize(UINT type, int cx, int cy) { sizes.push_back({static_cast<int>(type), cx, cy, kFromWindow}); }
    void OnChartSize(UINT type, int cx, int cy) { sizes.push_back({static_cast<int>(type), cx, cy, kChart}); }
    void OnChartDown(UINT flags, CPoint p) { input.push_back({WM_LBUTTONDOWN, flags, p, 0}); }
    void OnChartUp(UINT flags, CPoint p) { input.push_back({WM_LBUTTONUP, flags, p, 0}); }
    void OnChartMove(UINT flags, CPoint p) { input.push_back({WM_MOUSEMOVE, flags, p, 0}); }
    // TRUE tells the map the wheel was handled here.
    BOOL OnChartWheel(UINT flags, short delta, CPoint p)
    {
        input.push_back({WM_MOUSEWHEEL, flags, p, delta});
        return TRUE;
    }
    void OnChartFocus() { input.push_back({WM_SETFOCUS, 0, {}, 0}); }
    void OnChartBlur() { input.push_back({WM_KILLFOCUS, 0, {}, 0}); }
    void OnChartKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
    {
        keys.push_back(nChar);
        // Only an Escape the chart has no use for goes on to the dialog's default handling, which
        // the last test expects to end in OnCancel; other keys stop here. Trace: with selection
        // true, the first Escape is logged and kept; selection is cleared, so the second Escape
        // reaches Cancel.
        if (nChar == VK_ESCAPE && !selection) CDialog::OnKeyDown(nChar, nRepCnt, nFlags);
        if (nChar == VK_ESCAPE) selection = false;
    }
    void OnChartPaint()
    {
        CWnd* chart = GetDlgItem(kChart);
        CPaintDC dc(chart);
        // Taken before drawing, so it holds just what was invalidated; the bitmap below covers the
        // whole client area, yet the test expects pixels outside the invalidated part to keep
        // their old colour.
        painted = dc.UpdateRects();
        CRect area;
        chart->GetClientRect(&area);
        dc.DrawBitmap(0, 0, Bitmap(area.Width(), area.Height(), colour), area);
        ++paints;
    }

protected:
    bool OnWindowMessage(Message& msg) override;

private:
    std::vector<std::string>& log_;
};

// Each entry pairs a message with its source: a control id, or kFromWindow for the dialog itself;
// WM_SIZE appears twice, once per source.
const MessageMapEntry<ToolDialog> kToolMap[] = {
    {WM_COMMAND, BN_CLICKED, kApply, &ToolDialog::OnApply},
    {WM_DESTROY, 0, kFromWindow, &ToolDialog::OnDestroy},
    {WM_SIZE, 0, kFromWindow, &ToolDialog::OnSize},
    {WM_SIZE, 0, kChart, &ToolDialog::OnChartSize},
    {WM_LBUTTONDOWN, 0, kChart, &ToolDialog::OnChartDown},
    {WM_LBUTTONUP, 0, kChart, &ToolDialog::OnChartUp},
    {WM_MOUSEMOVE, 0, kChart, &ToolDialog::OnChartMove},
    {WM_MOUSEWHEEL, 0, kChart, &ToolDialog::OnChartWheel},
    {WM_SETFOCUS, 0, kChart, &ToolDialog::OnChartFocus},
    {WM_KILLFOCUS, 0, kChart, &ToolDialog::OnChartBlur},
    {WM_KEYDOWN, 0, kChart, &ToolDialog::OnChartKeyDown},
    {WM_PAINT, 0, kChart, &ToolDialog::OnChartPaint},
};

bool ToolDialog::OnWindowMessage(Message& msg) { return DispatchThroughMap(*this, kToolMap, msg); }

class OwnerDialog : public CDialog {
public:
    explicit OwnerDialog(std::vector<std::string>& log) : CDialog(kOwnerTemplate), log_(log) {}
    void OnDestroy() { log_.push_back("destroy owner"); }

    // Runs the steps one after another from the modal loop, each once what
    // the one before it posted has been handled, then ends the dialog.
    std::vector<std::function<void()>> steps;
    // The first step is posted rather than called, so it runs from inside DoModal's loop once
    // initialisation is over.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        PostCall([this] { Next(0); });
        return TRUE;
    }

protected:
    bool OnWindowMessage(Message& msg) override;

private:
    void Next(std::size_t i)
    {
        if (i == steps.size()) {
            // Ends DoModal with IDOK, which each test checks; destroying the owner also destroys
            // an owned tool still open. With no steps the dialog ends at once.
            EndDialog(IDOK);
            return;
        }
        steps[i]();
        // Posted after the step, so whatever the step posted is queued ahead of the next step; i
        // is captured by value because the lambda outlives this call.
        PostCall([this, i] { Next(i + 1); });
    }
    std::vector<std::string>& log_;
};

const MessageMapEntry<OwnerDialog> kOwnerMap[] = {{WM_DESTROY, 0, kFromWindow, &OwnerDialog::OnDestroy}};

bool OwnerDialog::OnWindowMessage(Message& msg) { return DispatchThroughMap(*this, kOwnerMap, msg); }

// Handles the thread's messages for a while, outside any modal loop.
void Pump(std::chrono::milliseconds limit = std::chrono::milliseconds(200))
{
    // Drains every queued message, then sleeps a millisecond, until the deadline; used by the
    // tests with no modal loop to let the system deliver paints, sizes and posted input.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(1);
    }
}

// A key as the keyboard's driver queues it for the window with the focus.
void PostKey(UINT message, WPARAM key, bool alt = false)
{
    // Repeat count 1 in the low word; bit 29 is the context code that marks Alt held, which
    // WM_SYSCHAR needs for a mnemonic.
    const LPARAM lParam = 1 | (alt ? (1L << 29) : 0);
    PostMessageW(GetFocus(), message, key, lParam);
}

class ModelessWin32 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Registered once for the suite, before any Create or DoModal needs them.
        RegisterDialogTemplate(kOwner);
        RegisterDialogTemplate(kTool);
    }
    // The native handle of a control, for comparing with GetFocus and posting to it directly.
    static ::HWND Item(const CDialog& d, int id) { return win32::Native(d.GetDlgItem(id)->m_hWnd); }
    std::vector<std::string> log;
};

TEST_F(ModelessWin32, BesideTheModalLoopItTakesTabMnemonicsEnterAndEscapeAndGoesWithItsOwner)
{
    OwnerDialog owner(log);
    ToolDialog tool(&owner, log);
    owner.steps = {
        [&] {
            // A failing ASSERT only returns from this lambda; Next still posts the remaining
            // steps.
            ASSERT_TRUE(tool.Create());
            EXPECT_FALSE(tool.IsWindowVisible()) << "shown only when asked";
            EXPECT_EQ(GetWindow(win32::Native(tool.m_hWnd), GW_OWNER), win32::Native(owner.m_hWnd));
            tool.ShowWindow(SW_SHOW);
            // Brought to the foreground so that the focus, and with it the posted keys, land in
            // the tool.
            tool.SetForegroundWindow();
            EXPECT_EQ(GetFocus(), Item(tool, kName)) << "the first tab stop";
            PostKey(WM_KEYDOWN, VK_TAB);
        },
        [&] {
            EXPECT_EQ(GetFocus(), Item(tool, kWidth)) << "Tab";
            // A label's mnemonic leads to the control after it, the chart too.
            PostKey(WM_SYSCHAR, 'k', true);
        },
        [&] {
            EXPECT_EQ(GetFocus(), Item(tool, kChart)) << "Alt+K";
            // An arrow key the chart takes itself: the next step expects it recorded and the focus
            // unmoved.
            PostKey(WM_KEYDOWN, VK_RIGHT);  // the chart's own, not the next control
        },
        [&] {
            EXPECT_EQ(tool.keys, std::vector<UINT>{VK_RIGHT});
            EXPECT_EQ(GetFocus(), Item(tool, kChart));
            PostKey(WM_SYSCHAR, 'n', true);
        },
        [&] {
            EXPECT_EQ(GetFocus(), Item(tool, kName)) << "Alt+N";
            // Enter in the name edit clicks the default button, kApply, logging "apply".
            PostKey(WM_KEYDOWN, VK_RETURN);
        },
        [&] {
            EXPECT_EQ(log, std::vector<std::string>{"apply"}) << "Enter: the default button";
            PostKey(WM_KEYDOWN, VK_ESCAPE);
        },
        [&] {
            EXPECT_EQ(log.back(), "cancel");
            EXPECT_FALSE(tool.IsWindowVisible()) << "hidden by its OnCancel";
            EXPECT_NE(tool.m_hWnd, nullptr) << "not destroyed";
            // Shown again, and the close box hides it the same way.
            EXPECT_FALSE(tool.ShowWindow(SW_RESTORE));
            // Sent, not posted, so OnCancel has run before the next line checks the log.
            SendMessageW(win32::Native(tool.m_hWnd), WM_SYSCOMMAND, SC_CLOSE, 0);
            EXPECT_EQ(log.back(), "cancel");
            EXPECT_FALSE(tool.IsWindowVisible());
        },
    };
    EXPECT_EQ(owner.DoModal(), IDOK);
    EXPECT_EQ(tool.m_hWnd, nullptr) << "destroyed with its owner";
    // The tool is destroyed before its owner, so "destroy tool" comes before "destroy owner".
    EXPECT_EQ(log, (std::vector<std::string>{"apply", "cancel", "cancel", "destroy tool", "destroy owner"}));
}

TEST_F(ModelessWin32, ResizingTellsTheNewClientSizeDownToTheSmallest)
{
    ToolDialog tool(nullptr, log);
    ASSERT_TRUE(tool.Create());
    tool.ShowWindow(SW_SHOW);
    Pump();
    CRect client;
    tool.GetClientRect(&client);
    const int cx = client.Width();
    const int cy = client.Height();
    EXPECT_TRUE(tool.sizes.empty()) << "no WM_SIZE before any change";

    CRect frame;
    tool.GetWindowRect(&frame);
    // The frame grows by 50 by 30; the border stays the same, so the client grows by the same
    // amount. MoveWindow sends WM_SIZE before it returns.
    tool.MoveWindow({frame.left, frame.top, frame.right + 50, frame.bottom + 30});
    ASSERT_FALSE(tool.sizes.empty());
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, cx + 50, cy + 30, kFromWindow}));
    // A 40 by 40 frame is below the minimum, so the client is held at the template's size cx by
    // cy.
    tool.MoveWindow({frame.left, frame.top, frame.left + 40, frame.top + 40});
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, cx, cy, kFromWindow})) << "the template's size is the smallest";
    // Example: with the minimum set to 100 by 80, the same 40 by 40 request now yields a 100 by 80
    // client.
    tool.SetMinimumClientSize(100, 80);
    tool.MoveWindow({frame.left, frame.top, frame.left + 40, frame.top + 40});
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, 100, 80, kFromWindow}));

    // A control moved by its dialog stands where it was put; a chart area
    // hears of its new size.
    const CRect place{20, 30, 220, 150};
    tool.GetDlgItem(kChart)->MoveWindow(place);
    CRect at;
    tool.GetDlgItem(kChart)->GetWindowRect(&at);
    tool.ScreenToClient(&at);
    EXPECT_EQ(at, place);
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, 200, 120, kChart}));
    const std::size_t told = tool.sizes.size();
    // Same 200 by 120 size at a new place: no WM_SIZE is expected.
    tool.GetDlgItem(kChart)->MoveWindow({0, 0, 200, 120});
    EXPECT_EQ(tool.sizes.size(), told) << "moved, not resized";

    tool.ShowWindow(SW_SHOWMAXIMIZED);
    // The type is stored in left, so only it is checked; the maximised size depends on the screen.
    EXPECT_EQ(tool.sizes.back().left, static_cast<int>(SIZE_MAXIMIZED));
    tool.ShowWindow(SW_RESTORE);
    // Restoring returns to the last restored size, the 100 by 80 minimum.
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, 100, 80, kFromWindow}));
    tool.DestroyWindow();
}

TEST_F(ModelessWin32, ThePlaceRoundTripsAndOnlyAPlaceOnAScreenIsTakenBack)
{
    ToolDialog tool(nullptr, log);
    ASSERT_TRUE(tool.Create());
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(win32::Native(tool.m_hWnd), MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // A 420 by 300 place inside the primary monitor's work area, so it counts as on screen.
    const CRect place{work.left + 40, work.top + 50, work.left + 40 + 420, work.top + 50 + 300};
    EXPECT_TRUE(tool.SetNormalRect(place));  // before it is first shown
    // SetNormalRect places the client area: its WM_SIZE reports the rectangle's own 420 by 300.
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, 420, 300, kFromWindow}));
    tool.ShowWindow(SW_SHOW);
    CRect got;
    EXPECT_TRUE(tool.GetNormalRect(&got));
    EXPECT_EQ(got, place);
    EXPECT_TRUE(IsRectOnScreen(got));

    tool.ShowWindow(SW_SHOWMAXIMIZED);
    EXPECT_TRUE(tool.GetNormalRect(&got));
    EXPECT_EQ(got, place) << "maximised, it answers where it is restored to";
    CRect other = place;
    other.OffsetRect(30, 20);
    EXPECT_TRUE(tool.SetNormalRect(other));
    EXPECT_TRUE(IsZoomed(win32::Native(tool.m_hWnd))) << "and stays maximised";
    tool.ShowWindow(SW_RESTORE);
    EXPECT_TRUE(tool.GetNormalRect(&got));
    EXPECT_EQ(got, other);

    // A rectangle starting 500 pixels right of the work area is on no screen.
    EXPECT_FALSE(IsRectOnScreen({work.right + 500, work.top + 50, work.right + 900, work.top + 350}));
    tool.DestroyWindow();
}

TEST_F(ModelessWin32, TheChartAreaHandsItsInputToTheMapAndPaintsWhatWasInvalidated)
{
    ToolDialog tool(nullptr, log);
    ASSERT_TRUE(tool.Create());
    tool.ShowWindow(SW_SHOW);
    tool.SetForegroundWindow();
    Pump();
    const ::HWND chart = Item(tool, kChart);
    // Showing and pumping has already painted the chart at least once.
    ASSERT_GT(tool.paints, 0);
    // Its text, which the system's proxy names it by: the label's, as said.
    EXPECT_EQ(win32::TextOf(chart), L"ｶｰｿﾙ");

    // The mouse as the system queues it: a move, a press with Shift (which
    // gives the chart the focus), a drag past the edge, the release.
    PostMessageW(chart, WM_MOUSEMOVE, 0, MAKELPARAM(30, 20));
    // MAKELPARAM packs chart-client coordinates; the drag to x = -5 passes the left edge yet must
    // still reach the chart.
    PostMessageW(chart, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(40, 25));
    PostMessageW(chart, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-5, 30));
    PostMessageW(chart, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(-5, 31));
    Pump();
    EXPECT_EQ(GetCapture(), nullptr) << "released with the button";
    std::vector<Input> got = tool.input;
    // Where the real pointer rests may add moves of its own.
    std::erase_if(got, [](const Input& i) { return i.message == WM_MOUSEMOVE && i.flags == 0 && i.point != CPoint{30, 20}; });
    EXPECT_EQ(got, (std::vector<Input>{{WM_MOUSEMOVE, 0, {30, 20}, 0},
                                       {WM_SETFOCUS, 0, {}, 0},
                                       {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, {40, 25}, 0},
                                       {WM_MOUSEMOVE, MK_LBUTTON, {-5, 30}, 0},
                                       {WM_LBUTTONUP, MK_CONTROL, {-5, 31}, 0}}));
    // The press gave the chart the focus, recorded as WM_SETFOCUS ahead of the button-down.
    EXPECT_EQ(GetFocus(), chart);

    // The wheel reaches the dialog from whichever control has the focus; the
    // chart under the pointer takes it, in its own coordinates.
    tool.input.clear();
    SetFocus(Item(tool, kName));
    // The wheel's lParam is in screen coordinates, so the chart point 60,45 is converted first;
    // the chart must report it back as 60,45.
    POINT screen{60, 45};
    ClientToScreen(chart, &screen);
    // -WHEEL_DELTA cast to WORD fits the high word of wParam; the handler's short delta reads it
    // back as -120.
    SendMessageW(Item(tool, kName), WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-WHEEL_DELTA)),
                 MAKELPARAM(screen.x, screen.y));
    std::erase_if(tool.input, [](const Input& i) { return i.message != WM_MOUSEWHEEL; });
    EXPECT_EQ(tool.input, (std::vector<Input>{{WM_MOUSEWHEEL, MK_CONTROL, {60, 45}, -WHEEL_DELTA}}));

    // A paint covers what was invalidated and no more.
    tool.colour = RgbPixel(255, 0, 0);
    const int before = tool.paints;
    // Covers x 10 to 49 and y 20 to 39: 10,20 and 49,39 lie inside, while 50,39 and 10,40 lie just
    // outside.
    const CRect part{10, 20, 50, 40};
    tool.GetDlgItem(kChart)->InvalidateRect(&part);
    // Paints at once, so paints and painted can be checked on the next lines.
    UpdateWindow(chart);
    EXPECT_EQ(tool.paints, before + 1);
    EXPECT_EQ(tool.painted, std::vector<CRect>{part});
    HDC dc = GetDC(chart);
    EXPECT_EQ(GetPixel(dc, 10, 20), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 49, 39), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 50, 39), RGB(0, 0, 255)) << "right of the rectangle: not painted again";
    EXPECT_EQ(GetPixel(dc, 10, 40), RGB(0, 0, 255));
    ReleaseDC(chart, dc);
    tool.DestroyWindow();
}

TEST_F(ModelessWin32, TheChartsKeysAndAnUnusedEscapeInsideTheModalLoop)
{
    OwnerDialog owner(log);
    ToolDialog tool(&owner, log);
    owner.steps = {
        [&] {
            ASSERT_TRUE(tool.Create());
            tool.ShowWindow(SW_SHOW);
            tool.GetDlgItem(kChart)->SetFocus();
            // All seven keys are posted in one step and are handled before the next step runs.
            for (const WPARAM key : {VK_LEFT, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END})
                PostKey(WM_KEYDOWN, key);
        },
        [&] {
            EXPECT_EQ(tool.keys,
                      (std::vector<UINT>{VK_LEFT, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END}));
            EXPECT_EQ(GetFocus(), Item(tool, kChart)) << "arrows do not move the focus away";
            tool.keys.clear();
            tool.input.clear();
            PostKey(WM_KEYDOWN, VK_TAB);
        },
        [&] {
            // Tab leaves the chart for the next tab stop, kApply; the chart records the lost focus
            // but not the key.
            EXPECT_EQ(GetFocus(), Item(tool, kApply));
            EXPECT_TRUE(tool.keys.empty()) << "Tab is the dialog's";
            EXPECT_EQ(tool.input, (std::vector<Input>{{WM_KILLFOCUS, 0, {}, 0}}));
            tool.GetDlgItem(kChart)->SetFocus();
            // The chart now keeps the first Escape; the second goes on to Cancel.
            tool.selection = true;
            PostKey(WM_KEYDOWN, VK_ESCAPE);
        },
        [&] {
            EXPECT_EQ(tool.keys, std::vector<UINT>{VK_ESCAPE}) << "the chart uses it";
            EXPECT_TRUE(tool.IsWindowVisible());
            EXPECT_TRUE(log.empty());
            PostKey(WM_KEYDOWN, VK_ESCAPE);
        },
        [&] {
            EXPECT_EQ(log, std::vector<std::string>{"cancel"}) << "passed on: the dialog's Cancel";
            EXPECT_FALSE(tool.IsWindowVisible());
        },
    };
    EXPECT_EQ(owner.DoModal(), IDOK);
}

}  // namespace
}  // namespace velk
