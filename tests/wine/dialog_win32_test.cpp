// SPDX-License-Identifier: MIT
// The window layer on the system's own dialog manager: a small dialog of
// real controls, driven by the messages the system itself sends (clicks,
// keys, the window menu, timers, paints) and read back through the layer.
// The layer's headers first: <windows.h> comes with win32_api.h.
#include "platform/canvas.h"
#include "platform/text_exchange.h"
#include "platform/window.h"
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace velk {
namespace {

// Builds one dialog from a registered template of real system controls, drives it with the
// messages the system itself sends and reads the results back through the layer. TestDlg records
// what reaches it in `log`, `ticks` and `painted`; its DoDataExchange ties the edit box, check
// box, combo box and slider to members, and kMap routes commands, window-menu commands, timers,
// scrolls, notifications, destruction and painting to its handlers. SetUpTestSuite registers both
// templates before any test creates a dialog, and each test creates, drives and destroys its own
// dialog. PumpUntil and PumpPending run the thread's message loop where a result only comes
// through posted or timed messages.
constexpr int kTestTemplate = 900;
constexpr int kModalTemplate = 901;
constexpr int kEdit = 1001;
constexpr int kCheck = 1002;
constexpr int kCombo = 1003;
constexpr int kSlider = 1004;
constexpr int kPush = 1005;
constexpr int kLine = 1006;   // one line of text, as the received line is shown
constexpr int kLines = 1007;  // text that may break into lines
// Appended to the window menu in OnInitDialog; OnSysCommand keeps this id from the base handler,
// so choosing it only logs and the dialog stays open.
constexpr UINT kRecordCommand = 0x0010;

// Positions and sizes are in dialog units. kLine carries SS_CENTERIMAGE, which for text makes the
// system's static draw one vertically centred line, while kLines lacks it and may break its text
// into lines.
constexpr DialogItem kItems[] = {
    {kEdit, ControlClass::Edit, "", 7, 7, 60, 12, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {kCheck, ControlClass::Button, "確認(&K)", 7, 24, 60, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {kCombo, ControlClass::ComboBox, "", 7, 40, 80, 60,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
    {kSlider, ControlClass::Trackbar, "", 7, 58, 100, 15, WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_BOTH},
    {kPush, ControlClass::Button, "押す(&P)", 120, 7, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {IDOK, ControlClass::Button, "OK", 120, 24, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDCANCEL, ControlClass::Button, "ｷｬﾝｾﾙ", 120, 41, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {kLine, ControlClass::Static, "", 7, 78, 100, 9, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_CENTERIMAGE},
    {kLines, ControlClass::Static, "", 7, 88, 160, 9, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
};
// Shown by Create (a modeless dialog shows itself only by its template).
const DialogTemplate kTemplate{kTestTemplate, "試験", 0, 0, 180, 100,
                               WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 9,
                               "ＭＳ Ｐゴシック", kItems};
// The same items and size as kTemplate but without WS_VISIBLE, for the DoModal test.
const DialogTemplate kModal{kModalTemplate, "試験", 0, 0, 180, 100,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 9,
                            "ＭＳ Ｐゴシック", kItems};

// Each member records one kind of event the tests check; onInit and paintMore let a test add work
// to initialisation and painting without another subclass.
class TestDlg : public CDialog {
public:
    explicit TestDlg(int templateId = kTestTemplate) : CDialog(templateId) {}

    // Written into the edit box at creation, so the first test reads "42" there before any user
    // input.
    std::uint32_t number = 42;
    // 1 makes the auto check box start checked, as the first test's BM_GETCHECK expects.
    int checked = 1;
    CComboBox combo;
    CSliderCtrl slider;
    std::vector<std::string> log;
    int ticks = 0;
    std::vector<CRect> painted;
    // Painted over a 200 by 200 area on every WM_PAINT; a test changes it to tell a new paint from
    // the old one.
    std::uint32_t paint = RgbPixel(0, 0, 255);
    std::function<void(TestDlg&)> onInit;
    std::function<void(CPaintDC&)> paintMore;  // after the picture

    // The controls are bound first so combo and slider have windows before any value moves.
    // DDV_MinMaxUInt follows the DDX_Text of the same member, so it checks the number just read;
    // the first test expects a failed parse or range to show one message box and return focus to
    // the edit box with its whole text selected.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, kCombo, combo);
        DDX_Control(pDX, kSlider, slider);
        DDX_Text(pDX, kEdit, number);
        DDV_MinMaxUInt(pDX, number, 0, 15);
        DDX_Check(pDX, kCheck, checked);
    }

    // Calls the base handler first, then logs "init", extends the window menu when there is one,
    // and runs onInit last so a test's hook sees the finished dialog.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        log.push_back("init");
        CMenu* menu = GetSystemMenu(FALSE);
        if (menu != nullptr) {
            menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, kRecordCommand, "記録(&R)");
        }
        if (onInit) onInit(*this);
        return TRUE;
    }

    void OnPush() { log.push_back("push"); }
    // Logs every id but passes on all except kRecordCommand, so SC_CLOSE still reaches the base
    // handler, which the third test expects to end the dialog with IDCANCEL.
    void OnSysCommand(UINT id, LPARAM lParam)
    {
        log.push_back("sys:" + std::to_string(id));
        if (id != kRecordCommand) CDialog::OnSysCommand(id, lParam);
    }
    // With a 10 ms timer, ticks goes 1, 2, 3 and the third tick kills the timer, so a later
    // KillTimer(7) finds nothing and returns false.
    void OnTimer(UINT_PTR id)
    {
        if (++ticks == 3) KillTimer(id);
    }
    void OnHScroll(UINT code, UINT /*pos*/, CScrollBar* /*bar*/) { log.push_back("hscroll:" + std::to_string(code)); }
    void OnReleased(NMHDR* header, LRESULT* /*result*/) { log.push_back("released:" + std::to_string(header->idFrom)); }
    // Reads the edit box while the controls still exist, so the log shows the last text set, such
    // as "destroy:最後".
    void OnDestroy() { log.push_back("destroy:" + GetDlgItemText(kEdit)); }
    // UpdateRects is taken before drawing so `painted` holds exactly the parts the system asked to
    // repaint; paintMore then draws on top of the filled picture.
    void OnPaint()
    {
        CPaintDC dc(this);
        painted = dc.UpdateRects();
        dc.DrawBitmap(0, 0, Bitmap(200, 200, paint), CRect{0, 0, 200, 200});
        if (paintMore) paintMore(dc);
    }

protected:
    bool OnWindowMessage(Message& msg) override;
};

// Each entry names a message, a command or notification code and the sender: a control id,
// kFromWindow for messages to the dialog itself, or kAnyControl for any control.
const MessageMapEntry<TestDlg> kMap[] = {
    {WM_COMMAND, BN_CLICKED, kPush, &TestDlg::OnPush},
    {WM_SYSCOMMAND, 0, kFromWindow, &TestDlg::OnSysCommand},
    {WM_TIMER, 0, kFromWindow, &TestDlg::OnTimer},
    {WM_HSCROLL, 0, kAnyControl, &TestDlg::OnHScroll},
    {WM_NOTIFY, NM_RELEASEDCAPTURE, kSlider, &TestDlg::OnReleased},
    {WM_DESTROY, 0, kFromWindow, &TestDlg::OnDestroy},
    {WM_PAINT, 0, kFromWindow, &TestDlg::OnPaint},
};

bool TestDlg::OnWindowMessage(Message& msg) { return DispatchThroughMap(*this, kMap, msg); }

// Handles the thread's messages until `done` or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(2))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // `done` is checked before each round, so a condition already true returns at once without
    // pumping; the deadline is checked only between rounds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // Keeps the loop from spinning while it waits for timers and posted messages.
        Sleep(1);
    }
    return true;
}

// `done` is never true, so this always pumps the full 200 ms and returns false; tests use it to
// let late messages arrive and then check that nothing more happened.
void PumpPending() { PumpUntil([] { return false; }, std::chrono::milliseconds(200)); }

// While one exists, message boxes record their text and answer IDOK instead of waiting for a user;
// the destructor puts back the seam that was there before.
struct Boxes {
    std::vector<std::string> texts;
    MessageBoxSeam previous;
    Boxes()
    {
        // `this` is the context pointer handed back to the callback, so the seam refers to this
        // object's address.
        previous = SetMessageBoxSeam({[](const MessageBoxRequest& r, void* self) {
                                          static_cast<Boxes*>(self)->texts.push_back(r.text);
                                          return IDOK;
                                      },
                                      this});
    }
    ~Boxes() { SetMessageBoxSeam(previous); }
};

class DialogWin32 : public ::testing::Test {
protected:
    // Runs once for the suite, before the first dialog is created from either template.
    static void SetUpTestSuite()
    {
        RegisterDialogTemplate(kTemplate);
        RegisterDialogTemplate(kModal);
    }
    ::HWND Item(const TestDlg& d, int id) { return win32::Native(d.GetDlgItem(id)->m_hWnd); }
};

TEST_F(DialogWin32, ControlsCarryUtf8TextAndTheExchangeGoesBothWays)
{
    TestDlg d;
    ASSERT_TRUE(d.Create());
    ASSERT_EQ(d.log, std::vector<std::string>{"init"});
    EXPECT_TRUE(d.IsWindowVisible());
    EXPECT_EQ(d.GetWindowText(), "試験");
    EXPECT_EQ(d.GetDlgItemText(kEdit), "42");
    EXPECT_EQ(SendMessageW(Item(d, kCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
    ASSERT_NE(d.combo.m_hWnd, nullptr);

    d.SetDlgItemText(kEdit, "温度 7");
    EXPECT_EQ(win32::TextOf(Item(d, kEdit)), L"温度 7");
    EXPECT_EQ(d.GetDlgItemText(kEdit), "温度 7");
    char cut[6];
    // Six bytes hold five characters and the terminator; "温" and "度" are three UTF-8 bytes each,
    // so only "温" fits whole and 3 is returned.
    EXPECT_EQ(d.GetDlgItemText(kEdit, cut, sizeof cut), 3);  // never half of "度"
    EXPECT_STREQ(cut, "温");

    // A drop-down list's text is its selected entry.
    d.combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("(自動認識)"));
    d.combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("COM5"));
    // No entry is selected yet, so the list's text is empty.
    EXPECT_EQ(d.combo.GetWindowText(), "");
    d.combo.SendMessage(CB_SETCURSEL, 0);
    EXPECT_EQ(d.combo.GetWindowText(), "(自動認識)");
    // A start of -1 searches the whole list; "COM5" was added second, so its index is 1.
    EXPECT_EQ(d.combo.SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("COM5")), 1);
    EXPECT_EQ(d.combo.SendMessage(CB_GETCOUNT), 2);

    Boxes boxes;
    struct Case {
        const char* text;
        std::string message;
    };
    // "16" parses but lies above 15; "x" and "-1" do not parse as unsigned numbers.
    for (const Case& c : {Case{"16", RangeMessage(0, 15)}, Case{"x", kParseUnsignedMessage},
                          Case{"-1", kParseUnsignedMessage}}) {
        SCOPED_TRACE(c.text);
        boxes.texts.clear();
        d.SetDlgItemText(kEdit, c.text);
        // Focus is moved away first, so finding it back on the edit box proves the failed exchange
        // moved it.
        SetFocus(Item(d, kPush));
        EXPECT_FALSE(d.UpdateData(TRUE));
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.message});
        // focus back on the box, its whole text selected
        EXPECT_EQ(GetFocus(), Item(d, kEdit));
        DWORD from = 99, to = 0;
        SendMessageW(Item(d, kEdit), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, 0u);
        EXPECT_EQ(to, std::string_view(c.text).size());
    }
    boxes.texts.clear();
    // The spaces around 9 are accepted; BM_CLICK toggles the auto check box from checked to
    // unchecked, so `checked` reads 0 afterwards.
    d.SetDlgItemText(kEdit, " 9 ");
    SendMessageW(Item(d, kCheck), BM_CLICK, 0, 0);
    EXPECT_TRUE(d.UpdateData(TRUE));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(d.number, 9u);
    EXPECT_EQ(d.checked, 0);
    d.DestroyWindow();
}

// The system's static draws a control character as a box: a single-line
// static shows a line without its end, and still gives back what it was given.
TEST_F(DialogWin32, ASingleLineStaticShowsNoControlCharactersButKeepsThem)
{
    TestDlg d;
    ASSERT_TRUE(d.Create());
    struct Case {
        int id;
        const char* text;
        const wchar_t* shown;
    };
    // The first case loses only its final "\r"; the second loses the tab, DEL, "\r" and "\n",
    // leaving "ｶﾗｰ1"; kLines keeps its line break.
    for (const Case& c : {Case{kLine, "$ACD,0123,0234,0345,0456*5A\r", L"$ACD,0123,0234,0345,0456*5A"},
                          Case{kLine, "ｶﾗｰ\t1\x7F\r\n", L"ｶﾗｰ1"},
                          Case{kLine, "plain", L"plain"},
                          Case{kLines, "two\r\nlines", L"two\r\nlines"}}) {
        SCOPED_TRACE(c.text);
        d.SetDlgItemText(c.id, c.text);
        EXPECT_EQ(win32::TextOf(Item(d, c.id)), c.shown);
        // The layer returns the text as given, not what the static shows.
        EXPECT_EQ(d.GetDlgItemText(c.id), c.text);
    }
    // A text without control characters replaces the kept one.
    d.SetDlgItemText(kLine, "a\r");
    // "b" has no control characters, so the kept "a\r" is dropped and "b" is read back.
    d.SetDlgItemText(kLine, "b");
    EXPECT_EQ(d.GetDlgItemText(kLine), "b");
    d.DestroyWindow();
}

TEST_F(DialogWin32, TheSystemsMessagesReachTheMessageMap)
{
    TestDlg d;
    ASSERT_TRUE(d.Create());
    d.log.clear();

    // The click makes the button send BN_CLICKED, which the map routes to OnPush.
    SendMessageW(Item(d, kPush), BM_CLICK, 0, 0);
    EXPECT_EQ(d.log, std::vector<std::string>{"push"});

    // The trackbar's own key handling: a scroll code, then the end of it.
    d.log.clear();
    // With range 0 to 255 and position 0, one step right moves to 1.
    d.slider.SendMessage(TBM_SETRANGE, TRUE, MAKELPARAM(0, 255));
    SetFocus(Item(d, kSlider));
    SendMessageW(Item(d, kSlider), WM_KEYDOWN, VK_RIGHT, 0);
    // Bits 30 and 31 of lParam mark a real key release and bit 0 a repeat count of 1; the trackbar
    // ends its tracking on this release.
    SendMessageW(Item(d, kSlider), WM_KEYUP, VK_RIGHT, static_cast<LPARAM>(0xC0000001u));
    EXPECT_EQ(d.log, (std::vector<std::string>{"hscroll:" + std::to_string(TB_LINEDOWN),
                                               "hscroll:" + std::to_string(TB_ENDTRACK)}));
    EXPECT_EQ(d.slider.SendMessage(TBM_GETPOS), 1);

    // The window menu is the system's, with the program's entry appended.
    CMenu* menu = d.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    wchar_t entry[32] = {};
    GetMenuStringW(win32::NativeMenu(menu->m_hMenu), kRecordCommand, entry, 32, MF_BYCOMMAND);
    EXPECT_STREQ(entry, L"記録(&R)");
    // CheckMenuItem returns the previous state; for an id not in the menu, such as 0x7770, it
    // returns -1.
    EXPECT_EQ(menu->CheckMenuItem(kRecordCommand, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(menu->CheckMenuItem(kRecordCommand, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(menu->CheckMenuItem(0x7770, MF_CHECKED), static_cast<UINT>(-1));

    d.log.clear();
    const ::HWND w = win32::Native(d.m_hWnd);
    SendMessageW(w, WM_SYSCOMMAND, kRecordCommand, 0);
    EXPECT_EQ(d.log, std::vector<std::string>{"sys:" + std::to_string(kRecordCommand)});
    // kRecordCommand is not passed on, so the dialog has not ended.
    EXPECT_FALSE(d.Ended());
    // The close box: through the map, then Cancel.
    SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(d.Ended());
    EXPECT_EQ(d.Result(), IDCANCEL);
    // Ending only hides the dialog; DestroyWindow still has to follow.
    EXPECT_FALSE(IsWindowVisible(w));
    d.DestroyWindow();
}

TEST_F(DialogWin32, TimersAndPostedCallsRunFromTheLoopAndEndWithTheWindow)
{
    TestDlg d;
    ASSERT_TRUE(d.Create());
    // SetTimer returns the id it was given.
    EXPECT_EQ(d.SetTimer(7, 10), 7u);
    EXPECT_TRUE(PumpUntil([&] { return d.ticks == 3; }));
    // More time for a fourth tick that must not come.
    PumpPending();
    EXPECT_EQ(d.ticks, 3);  // killed at the third
    EXPECT_FALSE(d.KillTimer(7));

    std::vector<std::string> calls;
    d.PostCall([&] { calls.push_back("a"); });
    d.PostCall([&] { calls.push_back("b"); });
    // A posted call runs only from the message loop, never during PostCall.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(PumpUntil([&] { return calls.size() == 2; }));
    // Calls run in the order they were posted.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));

    d.SetDlgItemText(kEdit, "最後");
    // Posted before the window is destroyed and never pumped while it lived, so it is dropped and
    // `calls` stays at two.
    d.PostCall([&] { calls.push_back("late"); });
    d.DestroyWindow();
    PumpPending();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(d.log.back(), "destroy:最後");
    EXPECT_EQ(d.m_hWnd, nullptr);
    // Destruction also clears bound controls and leaves no items to look up.
    EXPECT_EQ(d.combo.m_hWnd, nullptr);
    EXPECT_EQ(d.GetDlgItem(kEdit), nullptr);
}

TEST_F(DialogWin32, DoModalReturnsTheResultOnceTheWindowIsGone)
{
    TestDlg d(kModalTemplate);
    // Posted from onInit so that EndDialog runs from DoModal's own loop once the dialog is up;
    // DoModal returns 5 only after the window is destroyed.
    d.onInit = [](TestDlg& self) { self.PostCall([&self] { self.EndDialog(5); }); };
    EXPECT_EQ(d.DoModal(), 5);
    EXPECT_EQ(d.log.front(), "init");
    EXPECT_EQ(d.log.back(), "destroy:42");
    EXPECT_EQ(d.m_hWnd, nullptr);

    // Template 4321 was never registered, so DoModal fails with -1.
    TestDlg missing(4321);
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(DialogWin32, APaintCoversWhatTheFilterLeftOfTheInvalidation)
{
    TestDlg d;
    ASSERT_TRUE(d.Create());
    const ::HWND w = win32::Native(d.m_hWnd);
    // The first paint covers the whole client area in blue.
    UpdateWindow(w);  // all of it blue
    d.paint = RgbPixel(255, 0, 0);
    // The controls stand right of x = 120 du and below; the corner is free.
    d.SetInvalidateFilter([](const CRect&) { return std::vector<CRect>{{2, 2, 12, 6}, {20, 2, 30, 4}}; });
    const CRect all{0, 0, 40, 8};
    d.InvalidateRect(&all);
    UpdateWindow(w);
    // The system gives the region as bands: y 2 to 4 holds both rectangles, x 2 to 12 and x 20 to
    // 30, and y 4 to 6 holds only x 2 to 12, so three rectangles arrive.
    EXPECT_EQ(d.painted, (std::vector<CRect>{{2, 2, 12, 4}, {20, 2, 30, 4}, {2, 4, 12, 6}}));

    HDC dc = GetDC(w);
    EXPECT_EQ(GetPixel(dc, 5, 3), RGB(255, 0, 0));
    // x 15 lies between the two rectangles and keeps the first blue.
    EXPECT_EQ(GetPixel(dc, 15, 3), RGB(0, 0, 255));  // between the two: not painted again
    ReleaseDC(w, dc);
    d.DestroyWindow();
}

// A surface painted from its own pixels: the part asked for at the place
// asked, and nothing for what lies beyond the surface.
TEST_F(DialogWin32, ASurfaceIsPaintedPartByPart)
{
    Surface surface;
    // Left half red and right half green, each 10 by 10; the yellow pixel is at x 12, y 9.
    surface.Resize(20, 10);
    {
        Canvas canvas(surface);
        canvas.FillRect(CRect{0, 0, 10, 10}, RgbPixel(255, 0, 0));
        canvas.FillRect(CRect{10, 0, 20, 10}, RgbPixel(0, 160, 0));
    }
    surface.Row(9)[12] = RgbPixel(255, 255, 0);  // the program's own
    TestDlg d;
    d.paintMore = [&surface](CPaintDC& dc) {
        // Source x 5 to 15 lands at x 2 to 12: x 5 to 9 red at 2 to 6, x 10 to 14 green at 7 to
        // 11, and the yellow pixel at (2 + 12 - 5, 2 + 9) = (9, 11).
        dc.DrawSurface(2, 2, surface, CRect{5, 0, 15, 10});
        // The source runs past the 20 by 10 surface, so only x 15 to 20 and y 5 to 10 show: a 5 by
        // 5 green square from (30, 2) to (34, 6), blue beyond it.
        dc.DrawSurface(30, 2, surface, CRect{15, 5, 25, 15});
    };
    ASSERT_TRUE(d.Create());
    const ::HWND w = win32::Native(d.m_hWnd);
    UpdateWindow(w);
    HDC dc = GetDC(w);
    const struct {
        int x, y;
        COLORREF colour;
    } expected[] = {
        {2, 2, RGB(255, 0, 0)},    {6, 11, RGB(255, 0, 0)}, {7, 2, RGB(0, 160, 0)},  {11, 10, RGB(0, 160, 0)},
        {9, 11, RGB(255, 255, 0)}, {12, 2, RGB(0, 0, 255)}, {2, 12, RGB(0, 0, 255)}, {1, 2, RGB(0, 0, 255)},
        {30, 2, RGB(0, 160, 0)},   {34, 6, RGB(0, 160, 0)}, {35, 2, RGB(0, 0, 255)}, {30, 7, RGB(0, 0, 255)},
    };
    for (const auto& e : expected) EXPECT_EQ(GetPixel(dc, e.x, e.y), e.colour) << e.x << "," << e.y;
    ReleaseDC(w, dc);
    d.DestroyWindow();
}

}  // namespace
}  // namespace velk
