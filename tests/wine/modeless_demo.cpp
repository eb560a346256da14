// SPDX-License-Identifier: MIT
// velk-modeless-demo.exe: a main window in DoModal with a modeless, resizable
// tool window beside it that has a chart area, all on the window layer, so
// that a test can drive them by mouse and keys. On standard output, one line
// each:
//   placed <left> <top> <right> <bottom>   (the tool's client area, as SetNormalRect put it)
//   ready
//   size <cx> <cy>                         (the tool's WM_SIZE)
//   down|up|move <x> <y> <flags>           (the chart's mouse, its own coordinates)
//   leave
//   wheel <x> <y> <delta> <flags>
//   key <code> <shift 0/1> <ctrl 0/1>      (the chart's WM_KEYDOWN)
//   focus <1 arriving, 0 leaving>          (the chart's)
//   apply | cancel <visible 0/1> | destroy tool | destroy main | end
// The chart paints itself blue with a white square of 5 pixels around the
// last press. The layer's headers first: <windows.h> comes with win32_api.h.
#include "platform/window.h"
#include "platform/win32/win32_api.h"

#include <cstdio>
#include <optional>

namespace velk {
namespace {

constexpr int kMainTemplate = 970;
constexpr int kToolTemplate = 971;
constexpr int kName = 1201;
constexpr int kWidth = 1202;
constexpr int kChart = 1203;
constexpr int kApply = 1204;

constexpr std::uint32_t kText = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr std::uint32_t kEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

constexpr DialogItem kMainItems[] = {
    {IDOK, ControlClass::Button, "終了(&X)", 7, 7, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
};
const DialogTemplate kMain{kMainTemplate, "主窓", 0, 0, 120, 40,
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 9, "ＭＳ Ｐゴシック",
                           kMainItems};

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
const DialogTemplate kTool{kToolTemplate, "道具", 0, 0, 200, 140,
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                               DS_SETFONT,
                           0, 9, "ＭＳ Ｐゴシック", kToolItems};

class ToolWindow : public CDialog {
public:
    explicit ToolWindow(CWnd* owner) : CDialog(kToolTemplate, owner) {}

    void OnCancel() override
    {
        ShowWindow(SW_HIDE);
        std::printf("cancel %d\n", IsWindowVisible() ? 1 : 0);
    }
    void OnApply() { std::printf("apply\n"); }
    void OnDestroy() { std::printf("destroy tool\n"); }
    void OnSize(UINT /*type*/, int cx, int cy) { std::printf("size %d %d\n", cx, cy); }
    void OnChartDown(UINT flags, CPoint p)
    {
        std::printf("down %d %d %u\n", p.x, p.y, flags);
        pressed_ = p;
        GetDlgItem(kChart)->InvalidateRect(nullptr);
    }
    void OnChartUp(UINT flags, CPoint p) { std::printf("up %d %d %u\n", p.x, p.y, flags); }
    void OnChartMove(UINT flags, CPoint p) { std::printf("move %d %d %u\n", p.x, p.y, flags); }
    void OnChartLeave() { std::printf("leave\n"); }
    BOOL OnChartWheel(UINT flags, short delta, CPoint p)
    {
        std::printf("wheel %d %d %d %u\n", p.x, p.y, delta, flags);
        return TRUE;
    }
    void OnChartKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
    {
        if (nChar == VK_SHIFT || nChar == VK_CONTROL) return;
        std::printf("key %u %d %d\n", nChar, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, GetKeyState(VK_CONTROL) < 0 ? 1 : 0);
        CDialog::OnKeyDown(nChar, nRepCnt, nFlags);  // none is used: Escape closes
    }
    void OnChartFocus() { std::printf("focus 1\n"); }
    void OnChartBlur() { std::printf("focus 0\n"); }
    void OnChartPaint()
    {
        CWnd* chart = GetDlgItem(kChart);
        CPaintDC dc(chart);
        CRect area;
        chart->GetClientRect(&area);
        Bitmap picture(area.Width(), area.Height(), RgbPixel(0, 0, 255));
        if (pressed_)
            for (int y = pressed_->y - 2; y <= pressed_->y + 2; ++y)
                for (int x = pressed_->x - 2; x <= pressed_->x + 2; ++x)
                    if (x >= 0 && y >= 0 && x < picture.width && y < picture.height)
                        picture.Row(y)[x] = RgbPixel(255, 255, 255);
        dc.DrawBitmap(0, 0, picture, area);
    }

protected:
    bool OnWindowMessage(Message& msg) override;

private:
    std::optional<CPoint> pressed_;
};

const MessageMapEntry<ToolWindow> kToolMap[] = {
    {WM_COMMAND, BN_CLICKED, kApply, &ToolWindow::OnApply},
    {WM_DESTROY, 0, kFromWindow, &ToolWindow::OnDestroy},
    {WM_SIZE, 0, kFromWindow, &ToolWindow::OnSize},
    {WM_LBUTTONDOWN, 0, kChart, &ToolWindow::OnChartDown},
    {WM_LBUTTONUP, 0, kChart, &ToolWindow::OnChartUp},
    {WM_MOUSEMOVE, 0, kChart, &ToolWindow::OnChartMove},
    {WM_MOUSELEAVE, 0, kChart, &ToolWindow::OnChartLeave},
    {WM_MOUSEWHEEL, 0, kChart, &ToolWindow::OnChartWheel},
    {WM_KEYDOWN, 0, kChart, &ToolWindow::OnChartKeyDown},
    {WM_SETFOCUS, 0, kChart, &ToolWindow::OnChartFocus},
    {WM_KILLFOCUS, 0, kChart, &ToolWindow::OnChartBlur},
    {WM_PAINT, 0, kChart, &ToolWindow::OnChartPaint},
};

bool ToolWindow::OnWindowMessage(Message& msg) { return DispatchThroughMap(*this, kToolMap, msg); }

class MainWindow : public CDialog {
public:
    MainWindow() : CDialog(kMainTemplate) {}

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Once the window stands centred and shown: the tool beside it.
        PostCall([this] { OpenTool(); });
        return TRUE;
    }
    void OnDestroy() { std::printf("destroy main\n"); }

protected:
    bool OnWindowMessage(Message& msg) override;

private:
    void OpenTool()
    {
        if (!tool_.Create()) {
            std::printf("no tool window\n");
            EndDialog(IDABORT);
            return;
        }
        CRect frame;
        GetWindowRect(&frame);
        CRect client;
        tool_.GetClientRect(&client);
        const CRect place{frame.right + 40, frame.top, frame.right + 40 + client.Width(), frame.top + client.Height()};
        tool_.SetNormalRect(place);
        CRect placed;
        tool_.GetNormalRect(&placed);
        std::printf("placed %d %d %d %d\n", placed.left, placed.top, placed.right, placed.bottom);
        tool_.ShowWindow(SW_SHOW);
        std::printf("ready\n");
    }

    ToolWindow tool_{this};
};

const MessageMapEntry<MainWindow> kMainMap[] = {{WM_DESTROY, 0, kFromWindow, &MainWindow::OnDestroy}};

bool MainWindow::OnWindowMessage(Message& msg) { return DispatchThroughMap(*this, kMainMap, msg); }

}  // namespace
}  // namespace velk

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    velk::RegisterDialogTemplate(velk::kMain);
    velk::RegisterDialogTemplate(velk::kTool);
    velk::MainWindow main;
    const int result = main.DoModal();
    std::printf("end\n");
    return result == IDOK ? 0 : 1;
}
