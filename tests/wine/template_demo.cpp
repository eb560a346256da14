// SPDX-License-Identifier: MIT
// velk-template-demo.exe: template 102 run by the dialog manager with a
// dialog procedure that only reports, so that a test can drive the real
// controls by mouse and keys. On standard output, one line each:
//   layout <originX> <originY> <baseX> <baseY> <buttonFace 0xRRGGBB>
//   item <id> <x> <y> <cx> <cy>        (dialog units, every control with an id)
//   ready
//   command <id> <notification>       (each WM_COMMAND; IDOK and IDCANCEL end the program)
// The program's headers first: <windows.h>'s macros would replace the window
// layer's names of the same numbers.
#include "platform/win32/common_controls_win32.h"
#include "platform/win32/dialog_template_win32.h"
#include "res/templates.h"

#include <windows.h>

#include <cstdio>

namespace {

INT_PTR CALLBACK DemoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        std::printf("command %d %d\n", id, HIWORD(wParam));
        if (id == IDOK || id == IDCANCEL) DestroyWindow(dialog);
        return TRUE;
    }
    case WM_DESTROY: PostQuitMessage(0); return TRUE;
    default: return FALSE;
    }
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!velk::win32::InitDialogControls()) return 2;

    const velk::DialogTemplate& t = velk::kSensorDialogTemplate;
    const std::vector<std::byte> bytes = velk::BuildDialogTemplateEx(t);
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                             reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, DemoProc, 0);
    if (!dialog) {
        std::fprintf(stderr, "CreateDialogIndirectParamW failed: %lu\n", GetLastError());
        return 1;
    }
    UpdateWindow(dialog);

    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    RECT units{0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    std::printf("layout %ld %ld %ld %ld 0x%02X%02X%02X\n", origin.x, origin.y, units.right, units.bottom,
                GetRValue(face), GetGValue(face), GetBValue(face));
    for (const velk::DialogItem& item : t.items)
        if (item.id != velk::kNoId) std::printf("item %d %d %d %d %d\n", item.id, item.x, item.y, item.cx, item.cy);
    std::printf("ready\n");

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The dialog manager's keyboard: tab order, arrows and mnemonics.
        if (IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
