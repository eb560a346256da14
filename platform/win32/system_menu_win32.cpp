// SPDX-License-Identifier: MIT
// The window menu is the system's own: it has Close and the system's entries
// already, and the program's entries reach the dialog as WM_SYSCOMMAND.
#include "platform/system_menu.h"
#include "platform/win32/win32_api.h"

namespace velk {

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text)
{
    const ::HMENU menu = win32::NativeMenu(m_hMenu);
    if (menu == nullptr) return FALSE;
    if (flags == MF_SEPARATOR) return AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) ? TRUE : FALSE;
    if (flags != MF_STRING || text == nullptr) return FALSE;
    return AppendMenuW(menu, MF_STRING, id, win32::Wide(text).c_str()) ? TRUE : FALSE;
}

UINT CMenu::CheckMenuItem(UINT id, UINT check)
{
    const ::HMENU menu = win32::NativeMenu(m_hMenu);
    if (menu == nullptr) return static_cast<UINT>(-1);
    const DWORD previous = ::CheckMenuItem(menu, id, MF_BYCOMMAND | (check & MF_CHECKED));
    return previous == static_cast<DWORD>(-1) ? static_cast<UINT>(-1) : static_cast<UINT>(previous & MF_CHECKED);
}

}  // namespace velk
