// SPDX-License-Identifier: MIT
// The window menu's own entries where the system's menu font cannot draw
// them. A Windows without Japanese support has a menu font without the
// Japanese glyphs (Wine's default prefix too: Tahoma), and the menu font is
// the user's setting, not the program's: such an entry is drawn by the
// program (owner-drawn) in the menu font's size with a face that has the
// glyphs (japanese_font_win32.h). Its mnemonic then comes through
// WM_MENUCHAR. Entries the menu font can draw stay the system's.
#pragma once

#include "platform/win32/win32_api.h"

namespace velk::win32 {

// WM_MEASUREITEM and WM_DRAWITEM for a menu entry: true when the entry is
// one of ours (then the message is answered).
bool MeasureMenuEntry(MEASUREITEMSTRUCT& item);
bool DrawMenuEntry(const DRAWITEMSTRUCT& item);
// WM_MENUCHAR: the owner-drawn entry of `menu` whose mnemonic is `key`, as
// the message's result (MNC_EXECUTE and its position); 0 (MNC_IGNORE) when
// none has it.
LRESULT MenuCharacter(::HMENU menu, wchar_t key);

}  // namespace velk::win32
