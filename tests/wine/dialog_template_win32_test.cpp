// SPDX-License-Identifier: MIT
// The in-memory templates run by the dialog manager itself: every control
// of every template comes out with its id, class, text and rectangle.
// The program's headers come first: once <windows.h> is in, its macros
// would replace the window layer's names of the same numbers.
#include "platform/win32/common_controls_win32.h"
#include "platform/win32/dialog_template_win32.h"
#include "res/templates.h"
// From here on <windows.h>.
#include "platform/win32/gdi_bitmap_win32.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string>

namespace velk {
namespace {

INT_PTR CALLBACK QuietProc(::HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class DialogTemplateWin32 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(win32::InitDialogControls());
        // The chart area's class is the window layer's; the places of the
        // controls need only a class of that name.
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = DefWindowProcW;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"VelkChartArea";
        ASSERT_TRUE(RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    }
};

std::wstring ClassOf(::HWND w)
{
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    return name;
}

std::wstring TextOf(::HWND w)
{
    std::wstring s(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(GetWindowTextW(w, s.data(), static_cast<int>(s.size()))));
    return s;
}

std::wstring Wide(const char* utf8)
{
    const std::u16string s = Utf8ToUtf16(utf8);
    return {s.begin(), s.end()};
}

std::string Narrow(const wchar_t* s)
{
    char out[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, s, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

const wchar_t* ClassName(ControlClass cls)
{
    switch (cls) {
    case ControlClass::Static: return L"Static";
    case ControlClass::Button: return L"Button";
    case ControlClass::Edit: return L"Edit";
    case ControlClass::ComboBox: return L"ComboBox";
    case ControlClass::ListBox: return L"ListBox";
    case ControlClass::UpDown: return UPDOWN_CLASSW;
    case ControlClass::Trackbar: return TRACKBAR_CLASSW;
    case ControlClass::ProgressBar: return PROGRESS_CLASSW;
    case ControlClass::ListView: return WC_LISTVIEWW;
    case ControlClass::ChartArea: return L"VelkChartArea";
    }
    return L"";
}

RECT ClientRectOf(::HWND dialog, ::HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

::testing::AssertionResult Near(const char* what, LONG got, LONG want, LONG slack)
{
    if (got >= want - slack && got <= want + slack) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " " << got << ", expected " << want << " (±" << slack << ")";
}

// The program's manifest asks for version 6 of the common controls, which
// the loader then maps from the side-by-side store instead of the system
// folder. (Wine 8 serves both from one DLL whose DllGetVersion says 5.81
// either way, so the version number cannot tell them apart there.)
TEST_F(DialogTemplateWin32, ManifestBindsCommonControlsSix)
{
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t path[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(comctl, path, MAX_PATH), 0u);
    std::wstring lower = path;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    EXPECT_NE(lower.find(L"\\winsxs\\"), std::wstring::npos) << "comctl32 from " << std::string(lower.begin(), lower.end());
    EXPECT_NE(lower.find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos);
}

// The version record Explorer shows, from the project's version.
TEST_F(DialogTemplateWin32, VersionRecord)
{
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    ASSERT_NE(size, 0u) << "no version record";
    std::vector<std::byte> record(size);
    ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, record.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const unsigned got[] = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                            HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    const unsigned want[] = {VELK_VERSION_PARTS};
    EXPECT_TRUE(std::equal(std::begin(got), std::end(got), std::begin(want)));
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\StringFileInfo\\040904b0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(Narrow(text), VELK_VERSION);
}

TEST_F(DialogTemplateWin32, EveryControlAtItsPlace)
{
    for (const DialogTemplate* t : DialogTemplates()) {
        SCOPED_TRACE(t->id);
        const std::vector<std::byte> bytes = BuildDialogTemplateEx(*t);
        ::HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                                 reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
                                                 QuietProc, 0);
        ASSERT_NE(dialog, nullptr) << "error " << GetLastError();
        EXPECT_EQ(TextOf(dialog), Wide(t->caption));

        // What Wine made of the template's font, for the record.
        RECT units{0, 0, 4, 8};
        MapDialogRect(dialog, &units);
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
        HDC dc = GetDC(dialog);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        SelectObject(dc, old);
        ReleaseDC(dialog, dc);
        std::printf("template %d: base units %ld x %ld, font height %ld, face asked %s, face given %s\n", t->id,
                    units.right, units.bottom, font.lfHeight, Narrow(font.lfFaceName).c_str(), Narrow(face).c_str());

        ::HWND child = GetWindow(dialog, GW_CHILD);
        for (std::size_t i = 0; i < t->items.size(); ++i, child = GetWindow(child, GW_HWNDNEXT)) {
            const DialogItem& item = t->items[i];
            SCOPED_TRACE(i);
            ASSERT_NE(child, nullptr) << "fewer controls than items";
            EXPECT_EQ(GetDlgCtrlID(child), item.id);
            EXPECT_EQ(ClassOf(child), ClassName(item.cls));
            if (item.cls == ControlClass::Static || item.cls == ControlClass::Button) {
                const bool image = item.text[0] == '#';
                if (!image) {
                    EXPECT_EQ(TextOf(child), Wide(item.text));
                }
            }
            // Borders and scroll bars are the controls' own to change: an
            // edit box, a list box and a progress bar draw their borders as
            // edges, and scroll bars show when the content needs them.
            constexpr std::uint32_t kTheirs = WS_BORDER | WS_VSCROLL;
            const auto style = static_cast<std::uint32_t>(GetWindowLongW(child, GWL_STYLE)) & ~kTheirs;
            EXPECT_EQ(style & item.style, item.style & ~kTheirs) << std::hex << style << " lacks some of " << item.style;

            // The dialog manager maps the position and the size each on its
            // own, so a control's right edge is x's pixels plus cx's.
            RECT want{item.x, item.y, item.cx, item.cy};
            MapDialogRect(dialog, &want);
            want.right += want.left;
            want.bottom += want.top;
            const RECT got = ClientRectOf(dialog, child);
            if (item.cls == ControlClass::UpDown) continue;  // placed by its buddy: below
            EXPECT_TRUE(Near("left", got.left, want.left, 0));
            EXPECT_TRUE(Near("top", got.top, want.top, 0));
            if (item.cls == ControlClass::ComboBox || item.cls == ControlClass::ListBox) {
                // A combo box's template height is the dropped list's, the
                // closed box is as high as its field; a list box shows whole
                // lines only.
                EXPECT_TRUE(Near("right", got.right, want.right, 0));
                EXPECT_LE(got.bottom, want.bottom);
            } else if (i + 1 < t->items.size() && t->items[i + 1].cls == ControlClass::UpDown) {
                // An up-down aligned right moves to its buddy's right edge,
                // takes its width from the buddy and its height from it.
                ::HWND updown = GetWindow(child, GW_HWNDNEXT);
                const RECT arrows = ClientRectOf(dialog, updown);
                EXPECT_EQ(reinterpret_cast<::HWND>(SendMessageW(updown, UDM_GETBUDDY, 0, 0)), child);
                EXPECT_TRUE(Near("bottom", got.bottom, want.bottom, 0));
                EXPECT_TRUE(Near("up-down's right", arrows.right, want.right, 2));
                EXPECT_TRUE(Near("buddy's right", got.right, arrows.left, 2));
                EXPECT_TRUE(Near("up-down's top", arrows.top, got.top, 0));
                EXPECT_TRUE(Near("up-down's bottom", arrows.bottom, got.bottom, 0));
                if (t->items[i + 1].id == 1035) std::printf("  up-down: %ld pixels wide\n", arrows.right - arrows.left);
            } else {
                EXPECT_TRUE(Near("right", got.right, want.right, 0));
                EXPECT_TRUE(Near("bottom", got.bottom, want.bottom, 0));
            }
        }
        EXPECT_EQ(child, nullptr) << "more controls than items";
        DestroyWindow(dialog);
    }
}

// The About box's icon static names icon 128, which the program does not
// carry as a resource: the static comes up empty, and shows the icon made
// from the picture's pixels once it is handed one.
TEST_F(DialogTemplateWin32, AboutIconFromPixels)
{
    const std::vector<std::byte> bytes = BuildDialogTemplateEx(kAboutDialogTemplate);
    ::HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                             reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, QuietProc, 0);
    ASSERT_NE(dialog, nullptr) << "error " << GetLastError();
    ::HWND icon = GetWindow(dialog, GW_CHILD);
    ASSERT_EQ(ClassOf(icon), L"Static");
    ASSERT_EQ(GetWindowLongW(icon, GWL_STYLE) & SS_TYPEMASK, SS_ICON);
    EXPECT_EQ(SendMessageW(icon, STM_GETICON, 0, 0), 0);

    // Seven stripes of different widths, as icon 128 has them.
    constexpr std::uint32_t kStripes[] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFF0000};
    constexpr int kWidths[] = {1, 3, 3, 2, 3, 3, 1};
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 16; ++y)
        for (int stripe = 0; stripe < 7; ++stripe)
            for (int i = 0; i < kWidths[stripe]; ++i) pixels.push_back(0xFF000000u | kStripes[stripe]);
    HICON made = win32::CreateIconFromPixels({16, 16, pixels.data()});
    ASSERT_NE(made, nullptr);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(made), 0);
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);

    HDC dc = GetDC(icon);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            const std::uint32_t rgb = static_cast<std::uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
            if (rgb != (pixels[static_cast<std::size_t>(y * 16 + x)] & 0xFFFFFFu) && ++wrong <= 3)
                ADD_FAILURE() << "icon pixel " << x << "," << y << ": " << std::hex << rgb;
        }
    EXPECT_EQ(wrong, 0);
    ReleaseDC(icon, dc);
    DestroyWindow(dialog);
    DestroyIcon(made);
}

}  // namespace
}  // namespace velk
