// SPDX-License-Identifier: MIT
// Drop-down lists drawn by the layer (owner-drawn, with their strings), so
// that an entry can carry a mark: a coloured dot before its text, as the
// Linux selector's icon, and a tooltip of its own in the dropped list.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cwnd.h"
#include "platform/win32/win32_api.h"

namespace velk::win32 {

// A template's combo box style as the layer creates it: a drop-down list
// owner-drawn with its strings kept; other kinds unchanged.
std::uint32_t ComboBoxStyle(std::uint32_t style);

// WM_MEASUREITEM and WM_DRAWITEM for such a list in the dialog `dialog`;
// false when the message is not for one.
bool MeasureComboEntry(::HWND dialog, MEASUREITEMSTRUCT& item);
bool DrawComboEntry(const DRAWITEMSTRUCT& item);

// Entry `index`'s mark and the tooltip it shows in the dropped list;
// ItemMark::None and "" take them away.
void SetComboMark(::HWND combo, int index, ItemMark mark, const std::wstring& toolTip);

// Frees what the list keeps of its marks, as it goes.
void DropComboMarks(::HWND combo);

}  // namespace velk::win32
