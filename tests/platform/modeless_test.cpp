// SPDX-License-Identifier: MIT
// Dialogs beside the main window: a modeless, resizable tool dialog with a
// chart area that its dialog paints, driven by keys and the mouse at
// positions in its window while the main window runs its modal loop.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "platform/qt/handles.h"
#include "platform/window.h"

namespace velk {
namespace {

constexpr int kMainTemplate = 950;
constexpr int kToolTemplate = 951;
constexpr int kOpen = 1101;
constexpr int kName = 1201;
constexpr int kWidth = 1202;
constexpr int kChart = 1203;
constexpr int kApply = 1204;

constexpr std::uint32_t kText = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr std::uint32_t kEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

constexpr DialogItem kMainItems[] = {
    {kOpen, ControlClass::Button, "開く(&O)", 7, 7, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDOK, ControlClass::Button, "終了(&X)", 7, 25, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};
const DialogTemplate kMain{kMainTemplate, "主窓", 0, 0, 120, 50,
                           WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 9,
                           "ＭＳ Ｐゴシック", kMainItems};

constexpr DialogItem kToolItems[] = {
    {kNoId, ControlClass::Static, "名前(&N):", 7, 8, 40, 10, kText},
    {kName, ControlClass::Edit, "", 50, 6, 90, 12, kEdit},
    {kNoId, ControlClass::Static, "幅(&W):", 7, 23, 40, 10, kText},
    {kWidth, ControlClass::Edit, "", 50, 21, 90, 12, kEdit},
    {kNoId, ControlClass::Static, "ｶｰｿﾙ(&K):", 7, 38, 40, 10, kText},
    {kChart, ControlClass::ChartArea, "", 7, 50, 140, 80, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
    {kApply, ControlClass::Button, "適用(&A)", 150, 6, 45, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDCANCEL, ControlClass::Button, "閉じる", 150, 23, 45, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};
const DialogTemplate kTool{kToolTemplate, "道具", 0, 0, 200, 140,
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                               DS_SETFONT,
                           0, 9, "ＭＳ Ｐゴシック", kToolItems};
// The chart's place in pixels, from its dialog units.
const CRect kChartRect{DluToPixelsX(7), DluToPixelsY(50), DluToPixelsX(7) + DluToPixelsX(140),
                       DluToPixelsY(50) + DluToPixelsY(80)};

struct Input {
    UINT message;
    UINT flags;
    CPoint point;
    int delta;
    bool operator==(const Input&) const = default;
};

struct Key {
    UINT code;
    bool shift;
    bool control;
    bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Input& i)
{
    return out << "{" << i.message << " flags " << i.flags << " at " << i.point.x << "," << i.point.y << " delta "
               << i.delta << "}";
}
std::ostream& operator<<(std::ostream& out, const Key& k)
{
    return out << "{" << k.code << (k.shift ? " shift" : "") << (k.control ? " ctrl" : "") << "}";
}
std::string Text(const CRect& r)
{
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

class ToolDlg : public CDialog {
public:
    ToolDlg(CWnd* owner, std::vector<std::string>& log) : CDialog(kToolTemplate, owner), log_(log) {}

    std::vector<Input> input;
    std::vector<Key> keys;
    std::vector<CRect> sizes;  // {type, cx, cy, control} of each WM_SIZE
    std::vector<CRect> painted;
    int paints = 0;
    std::uint32_t colour = RgbPixel(0, 0, 255);
    bool selection = false;  // Escape clears it, or else closes the window

    void OnCancel() override
    {
        log_.push_back("cancel");
        ShowWindow(SW_HIDE);
    }
    void OnApply() { log_.push_back("apply"); }
    void OnDestroy() { log_.push_back("destroy tool"); }
    void OnSize(UINT type, int cx, int cy) { sizes.push_back({static_cast<int>(type), cx, cy, kFromWindow}); }
    void OnChartSize(UINT type, int cx, int cy) { sizes.push_back({static_cast<int>(type), cx, cy, kChart}); }
    void OnChartDown(UINT flags, CPoint p) { input.push_back({WM_LBUTTONDOWN, flags, p, 0}); }
    void OnChartUp(UINT flags, CPoint p) { input.push_back({WM_LBUTTONUP, flags, p, 0}); }
    void OnChartMove(UINT flags, CPoint p) { input.push_back({WM_MOUSEMOVE, flags, p, 0}); }
    void OnChartLeave() { input.push_back({WM_MOUSELEAVE, 0, {}, 0}); }
    BOOL OnChartWheel(UINT flags, short delta, CPoint p)
    {
        input.push_back({WM_MOUSEWHEEL, flags, p, delta});
        return TRUE;
    }
    void OnChartFocus() { input.push_back({WM_SETFOCUS, 0, {}, 0}); }
    void OnChartBlur() { input.push_back({WM_KILLFOCUS, 0, {}, 0}); }
    void OnChartKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
    {
        if (nChar == static_cast<UINT>(VK_SHIFT) || nChar == static_cast<UINT>(VK_CONTROL)) return;
        keys.push_back({nChar, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0});
        if (nChar == static_cast<UINT>(VK_ESCAPE) && !selection) CDialog::OnKeyDown(nChar, nRepCnt, nFlags);
        if (nChar == static_cast<UINT>(VK_ESCAPE)) selection = false;
    }
    void OnChartPaint()
    {
        CWnd* chart = GetDlgItem(kChart);
        CPaintDC dc(chart);
        painted = dc.UpdateRects();
        CRect area;
        chart->GetClientRect(&area);
        dc.DrawBitmap(0, 0, Bitmap(area.Width(), area.Height(), colour), area);
        ++paints;
    }

protected:
    bool OnWindowMessage(Message& msg) override { return DispatchThroughMap(*this, kMap, msg); }

private:
    static const MessageMapEntry<ToolDlg> kMap[13];
    std::vector<std::string>& log_;
};

const MessageMapEntry<ToolDlg> ToolDlg::kMap[13] = {
    {WM_COMMAND, BN_CLICKED, kApply, &ToolDlg::OnApply},
    {WM_DESTROY, 0, kFromWindow, &ToolDlg::OnDestroy},
    {WM_SIZE, 0, kFromWindow, &ToolDlg::OnSize},
    {WM_SIZE, 0, kChart, &ToolDlg::OnChartSize},
    {WM_LBUTTONDOWN, 0, kChart, &ToolDlg::OnChartDown},
    {WM_LBUTTONUP, 0, kChart, &ToolDlg::OnChartUp},
    {WM_MOUSEMOVE, 0, kChart, &ToolDlg::OnChartMove},
    {WM_MOUSELEAVE, 0, kChart, &ToolDlg::OnChartLeave},
    {WM_MOUSEWHEEL, 0, kChart, &ToolDlg::OnChartWheel},
    {WM_SETFOCUS, 0, kChart, &ToolDlg::OnChartFocus},
    {WM_KILLFOCUS, 0, kChart, &ToolDlg::OnChartBlur},
    {WM_KEYDOWN, 0, kChart, &ToolDlg::OnChartKeyDown},
    {WM_PAINT, 0, kChart, &ToolDlg::OnChartPaint},
};

class MainDlg : public CDialog {
public:
    explicit MainDlg(std::vector<std::string>& log) : CDialog(kMainTemplate), log_(log) {}
    std::function<void()> onInit;
    void OnDestroy() { log_.push_back("destroy main"); }

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (onInit) PostCall(onInit);
        return TRUE;
    }

protected:
    bool OnWindowMessage(Message& msg) override { return DispatchThroughMap(*this, kMap, msg); }

private:
    static const MessageMapEntry<MainDlg> kMap[1];
    std::vector<std::string>& log_;
};
const MessageMapEntry<MainDlg> MainDlg::kMap[1] = {{WM_DESTROY, 0, kFromWindow, &MainDlg::OnDestroy}};

QWidget* WidgetOf(const CDialog& d, int id) { return Widget(*d.GetDlgItem(id)); }

class Modeless : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterDialogTemplate(kMain);
        RegisterDialogTemplate(kTool);
    }
    // Shown and active, as the user finds it after opening it.
    static void Show(ToolDlg& tool)
    {
        tool.ShowWindow(SW_SHOW);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Widget(tool)));
    }
    static QWindow* Window(const CDialog& d) { return Widget(d)->windowHandle(); }
    static QPoint InChart(CPoint p) { return {kChartRect.left + p.x, kChartRect.top + p.y}; }
    std::vector<std::string> log;
};

TEST_F(Modeless, BesideTheModalLoopItTakesTabMnemonicsEnterAndEscapeAndGoesWithItsOwner)
{
    MainDlg main(log);
    ToolDlg tool(&main, log);
    main.onInit = [&] {
        ASSERT_TRUE(tool.Create());
        EXPECT_FALSE(tool.IsWindowVisible()) << "shown only when asked";
        Show(tool);
        QWindow* w = Window(tool);
        EXPECT_TRUE(tool.GetDlgItem(kName)->HasFocus()) << "the first tab stop";

        QTest::keyClick(w, Qt::Key_Tab);
        EXPECT_TRUE(tool.GetDlgItem(kWidth)->HasFocus());
        // A label's mnemonic leads to the control after it, the chart too.
        QTest::keyClick(w, Qt::Key_K, Qt::AltModifier);
        EXPECT_TRUE(tool.GetDlgItem(kChart)->HasFocus());
        QTest::keyClick(w, Qt::Key_N, Qt::AltModifier);
        EXPECT_TRUE(tool.GetDlgItem(kName)->HasFocus());
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_EQ(log, std::vector<std::string>{"apply"}) << "Enter: the default button";
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_EQ(log.back(), "cancel");
        EXPECT_FALSE(tool.IsWindowVisible()) << "hidden by its OnCancel";
        EXPECT_NE(tool.m_hWnd, nullptr) << "not destroyed";

        // Shown again where it was, and the close box hides it the same way.
        EXPECT_FALSE(tool.ShowWindow(SW_RESTORE));
        ASSERT_TRUE(QTest::qWaitForWindowActive(Widget(tool)));
        Widget(tool)->close();
        EXPECT_EQ(log.back(), "cancel");
        EXPECT_FALSE(tool.IsWindowVisible());
        main.EndDialog(IDOK);
    };
    EXPECT_EQ(main.DoModal(), IDOK);
    EXPECT_EQ(tool.m_hWnd, nullptr) << "destroyed with its owner";
    EXPECT_EQ(log, (std::vector<std::string>{"apply", "cancel", "cancel", "destroy tool", "destroy main"}));
}

TEST_F(Modeless, ItsOwnersDestructionEndsItFirst)
{
    MainDlg main(log);
    ToolDlg tool(&main, log);
    ASSERT_TRUE(main.Create());
    ASSERT_TRUE(tool.Create());
    main.DestroyWindow();
    EXPECT_EQ(tool.m_hWnd, nullptr);
    EXPECT_EQ(tool.GetDlgItem(kChart), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"destroy tool", "destroy main"}));

    // An owner object that goes with its window open takes the owned window
    // along, which hears of it.
    log.clear();
    auto owner = std::make_unique<MainDlg>(log);
    ToolDlg second(owner.get(), log);
    ASSERT_TRUE(owner->Create());
    ASSERT_TRUE(second.Create());
    owner.reset();
    EXPECT_EQ(second.m_hWnd, nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"destroy tool"});

    // A modal dialog it owns ends with it, its loop too.
    log.clear();
    MainDlg third(log);
    ToolDlg modal(&third, log);
    ASSERT_TRUE(third.Create());
    QTimer::singleShot(0, [&] { third.DestroyWindow(); });
    EXPECT_EQ(modal.DoModal(), -1);
    EXPECT_EQ(modal.m_hWnd, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"destroy tool", "destroy main"}));
}

TEST_F(Modeless, ResizingTellsTheNewClientSizeDownToTheSmallest)
{
    ToolDlg tool(nullptr, log);
    ASSERT_TRUE(tool.Create());
    Show(tool);
    const int cx = DluToPixelsX(200);
    const int cy = DluToPixelsY(140);
    CRect client;
    tool.GetClientRect(&client);
    EXPECT_EQ(client, (CRect{0, 0, cx, cy}));
    EXPECT_TRUE(tool.sizes.empty()) << "no WM_SIZE before any change, got " << Text(tool.sizes.front());

    // The user's resize, as the window system hands it to the window.
    Window(tool)->resize(cx + 50, cy + 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tool.sizes.empty(); }, 2000));
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, cx + 50, cy + 30, kFromWindow}));

    // MoveWindow takes the frame on the screen; below the smallest size the
    // window stops at the template's.
    CRect frame;
    tool.GetWindowRect(&frame);
    tool.MoveWindow({frame.left, frame.top, frame.right + 20, frame.bottom + 10});
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, cx + 70, cy + 40, kFromWindow}));
    tool.MoveWindow({frame.left, frame.top, frame.left + 40, frame.top + 40});
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, cx, cy, kFromWindow}));
    tool.SetMinimumClientSize(100, 80);
    tool.MoveWindow({frame.left, frame.top, frame.left + 40, frame.top + 40});
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, 100, 80, kFromWindow}));

    // A control moved by its dialog stands where it was put, and a chart
    // area hears its new size.
    const CRect place{20, 30, 220, 150};
    tool.GetDlgItem(kChart)->MoveWindow(place);
    CRect at;
    tool.GetDlgItem(kChart)->GetWindowRect(&at);
    tool.ScreenToClient(&at);
    EXPECT_EQ(at, place);
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, 200, 120, kChart}));
    const std::size_t told = tool.sizes.size();
    tool.GetDlgItem(kChart)->MoveWindow({0, 0, 200, 120});
    EXPECT_EQ(tool.sizes.size(), told) << "moved, not resized";

    // Maximised and restored: the kind of each change.
    tool.ShowWindow(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.sizes.back().left == static_cast<int>(SIZE_MAXIMIZED); }, 2000));
    tool.ShowWindow(SW_RESTORE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.sizes.back().left == static_cast<int>(SIZE_RESTORED); }, 2000));
    tool.DestroyWindow();
}

TEST_F(Modeless, ThePlaceRoundTripsAndOnlyAPlaceOnAScreenIsTakenBack)
{
    ToolDlg tool(nullptr, log);
    ASSERT_TRUE(tool.Create());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const CRect place{screen.left() + 40, screen.top() + 50, screen.left() + 40 + 420, screen.top() + 50 + 300};
    // Before the first show, as a window is placed from the profile.
    EXPECT_TRUE(tool.SetNormalRect(place));
    EXPECT_EQ(tool.sizes.back(), (CRect{SIZE_RESTORED, 420, 300, kFromWindow})) << "told at once, hidden as it is";
    Show(tool);
    CRect got;
    EXPECT_TRUE(tool.GetNormalRect(&got));
    EXPECT_EQ(got, place);
    EXPECT_TRUE(IsRectOnScreen(got));

    // Maximised, it still answers (and takes) its normal place.
    tool.ShowWindow(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Widget(tool)->isMaximized(); }, 2000));
    EXPECT_TRUE(tool.GetNormalRect(&got));
    EXPECT_EQ(got, place);
    CRect other = place;
    other.OffsetRect(30, 20);
    EXPECT_TRUE(tool.SetNormalRect(other));
    tool.ShowWindow(SW_RESTORE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Widget(tool)->isMaximized(); }, 2000));
    EXPECT_TRUE(tool.GetNormalRect(&got));
    EXPECT_EQ(got, other);

    const CRect faraway{screen.right() + 500, screen.top() + 50, screen.right() + 900, screen.top() + 350};
    EXPECT_FALSE(IsRectOnScreen(faraway));
    tool.DestroyWindow();
}

// The rule of a reachable place, on two screens side by side.
TEST(RememberedPlace, TheTopOfTheWindowMustLieOnAWorkArea)
{
    const std::vector<CRect> areas{{0, 0, 1280, 1000}, {1280, 100, 2560, 1100}};
    struct Case {
        CRect rect;
        BOOL taken;
    };
    const Case cases[] = {
        {{100, 100, 500, 400}, TRUE},
        {{1500, 200, 1900, 500}, TRUE},       // on the second screen
        {{1250, 50, 1650, 350}, FALSE},       // 30 pixels of its top on the first, the rest above the second
        {{1200, 150, 1600, 450}, TRUE},       // across both, the top on both
        {{1230, 50, 1630, 350}, FALSE},      // 50 pixels of its top on the first: too little to grab
        {{1216, 50, 1616, 350}, TRUE},        // 64 pixels on the first
        {{100, -10, 500, 300}, FALSE},        // its top above every screen
        {{100, 980, 500, 1300}, FALSE},       // 20 pixels of it on the first, below the second's left
        {{100, 968, 500, 1300}, TRUE},        // 32 pixels
        {{3000, 100, 3400, 400}, FALSE},      // where a screen was
        {{10, 10, 40, 20}, TRUE},             // small, and whole on the screen
        {{10, 10, 10, 20}, FALSE},            // empty
    };
    for (const Case& c : cases) EXPECT_EQ(IsRectOnWorkAreas(c.rect, areas), c.taken) << Text(c.rect);
}

class ChartAreaTest : public Modeless {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tool.Create());
        Show(tool);
        window = Window(tool);
    }
    void TearDown() override { tool.DestroyWindow(); }
    ToolDlg tool{nullptr, log};
    QWindow* window = nullptr;
};

TEST_F(ChartAreaTest, MouseAndWheelArriveAtTheirPointsWithTheirFlags)
{
    // Moves over it without a button, a press with Shift, a drag past its
    // right edge (still its own), the release, and away.
    QTest::mouseMove(window, InChart({30, 20}));
    QTest::mouseMove(window, InChart({31, 22}));
    QTest::mousePress(window, Qt::LeftButton, Qt::ShiftModifier, InChart({40, 25}));
    QTest::mouseMove(window, InChart({90, 30}));
    QTest::mouseMove(window, InChart({kChartRect.Width() + 10, 30}));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::ControlModifier, InChart({kChartRect.Width() + 10, 31}));
    QTest::mouseMove(window, {2, 2});
    const std::vector<Input> expected{
        {WM_MOUSEMOVE, 0, {30, 20}, 0},
        {WM_MOUSEMOVE, 0, {31, 22}, 0},
        {WM_SETFOCUS, 0, {}, 0},  // a click gives it the keyboard
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, {40, 25}, 0},
        {WM_MOUSEMOVE, MK_LBUTTON, {90, 30}, 0},
        {WM_MOUSEMOVE, MK_LBUTTON, {kChartRect.Width() + 10, 30}, 0},
        {WM_LBUTTONUP, MK_CONTROL, {kChartRect.Width() + 10, 31}, 0},
        {WM_MOUSELEAVE, 0, {}, 0},
    };
    // QTest moves the pointer to a press's or release's point first.
    std::vector<Input> got = tool.input;
    std::erase_if(got, [](const Input& i) {
        return i.message == WM_MOUSEMOVE && (i.point == CPoint{40, 25} || i.point == CPoint{kChartRect.Width() + 10, 31});
    });
    EXPECT_EQ(got, expected);

    // The wheel where the pointer is, a notch towards the user with Ctrl.
    tool.input.clear();
    const QPoint at = InChart({60, 45});
    QWheelEvent wheel(at, Widget(tool)->mapToGlobal(at), QPoint(), QPoint(0, -WHEEL_DELTA), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &wheel);
    EXPECT_EQ(tool.input, (std::vector<Input>{{WM_MOUSEWHEEL, MK_CONTROL, {60, 45}, -WHEEL_DELTA}}));
}

TEST_F(ChartAreaTest, KeysArriveWithTheirModifiersAndAnUnusedEscapeClosesTheDialog)
{
    QTest::mouseClick(window, Qt::LeftButton, {}, InChart({5, 5}));
    ASSERT_TRUE(tool.GetDlgItem(kChart)->HasFocus());
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Key arrived;
    };
    const Press presses[] = {
        {Qt::Key_Left, Qt::NoModifier, {VK_LEFT, false, false}},
        {Qt::Key_Right, Qt::ShiftModifier, {VK_RIGHT, true, false}},
        {Qt::Key_Up, Qt::NoModifier, {VK_UP, false, false}},
        {Qt::Key_Down, Qt::NoModifier, {VK_DOWN, false, false}},
        {Qt::Key_PageUp, Qt::ControlModifier, {VK_PRIOR, false, true}},
        {Qt::Key_PageDown, Qt::NoModifier, {VK_NEXT, false, false}},
        {Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier, {VK_HOME, true, true}},
        {Qt::Key_End, Qt::NoModifier, {VK_END, false, false}},
    };
    for (const Press& p : presses) {
        tool.keys.clear();
        QTest::keyClick(window, p.key, p.modifiers);
        EXPECT_EQ(tool.keys, std::vector<Key>{p.arrived}) << p.key;
    }
    EXPECT_TRUE(tool.GetDlgItem(kChart)->HasFocus()) << "arrows do not move the focus away";

    // Tab leaves it, Shift+Tab comes back: the focus leaves and arrives.
    tool.input.clear();
    tool.keys.clear();
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(tool.GetDlgItem(kApply)->HasFocus());
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(tool.GetDlgItem(kChart)->HasFocus());
    EXPECT_EQ(tool.input, (std::vector<Input>{{WM_KILLFOCUS, 0, {}, 0}, {WM_SETFOCUS, 0, {}, 0}}));
    EXPECT_TRUE(tool.keys.empty()) << "Tab is the dialog's";

    // Escape that the chart uses (a selection to clear) stays there...
    tool.keys.clear();
    tool.selection = true;
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(tool.keys, (std::vector<Key>{{VK_ESCAPE, false, false}}));
    EXPECT_TRUE(tool.IsWindowVisible());
    EXPECT_TRUE(log.empty());
    // ...one it passes on is the dialog's Cancel.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(log, std::vector<std::string>{"cancel"});
    EXPECT_FALSE(tool.IsWindowVisible());
}

TEST_F(ChartAreaTest, APaintCoversTheInvalidatedRectangleOnly)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.paints > 0; }, 2000));
    CWnd& chart = *tool.GetDlgItem(kChart);
    tool.colour = RgbPixel(255, 0, 0);
    const int before = tool.paints;
    const CRect part{10, 20, 50, 40};
    chart.InvalidateRect(&part);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.paints > before; }, 2000));
    EXPECT_EQ(tool.painted, std::vector<CRect>{part});

    const QImage shot = Widget(tool)->screen()->grabWindow(Widget(tool)->winId()).toImage();
    const auto pixel = [&](int x, int y) { return shot.pixel(kChartRect.left + x, kChartRect.top + y) & 0xFFFFFFu; };
    EXPECT_EQ(pixel(10, 20), 0xFF0000u);
    EXPECT_EQ(pixel(49, 39), 0xFF0000u);
    EXPECT_EQ(pixel(50, 39), 0x0000FFu) << "right of the rectangle: not painted again";
    EXPECT_EQ(pixel(9, 20), 0x0000FFu);
    EXPECT_EQ(pixel(10, 40), 0x0000FFu);
}

// What a screen reader asks of it. (The offscreen platform has no
// accessibility to make active, so the change's event is not heard here.)
TEST_F(ChartAreaTest, ItIsNamedByItsLabelAndDescribedByTheProgram)
{
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(WidgetOf(tool, kChart));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->text(QAccessible::Name), QStringLiteral("ｶｰｿﾙ"));
    EXPECT_TRUE(chart->state().focusable);
    tool.GetDlgItem(kChart)->SetAccessibleDescription("12:00:01.250  赤 512");
    EXPECT_EQ(chart->text(QAccessible::Description), QStringLiteral("12:00:01.250  赤 512"));
}

}  // namespace
}  // namespace velk
