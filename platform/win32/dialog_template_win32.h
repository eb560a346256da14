// SPDX-License-Identifier: MIT
// A constant window template (platform/dialog_template.h) as the extended
// in-memory dialog template that the dialog manager reads: a DLGTEMPLATEEX
// header, then one DLGITEMTEMPLATEEX per control, each on a DWORD boundary.
// Pure code without <windows.h>, so its bytes are checked on Linux too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

struct DialogTemplate;

// The template's bytes, ready for CreateDialogIndirectParamW or
// DialogBoxIndirectParamW. The vector's storage comes from operator new, so
// its start is aligned for a DWORD as the dialog manager requires.
std::vector<std::byte> BuildDialogTemplateEx(const DialogTemplate& t);

// UTF-8 to UTF-16 as the template's texts need it; a malformed sequence
// becomes U+FFFD rather than ending the text.
std::u16string Utf8ToUtf16(std::string_view utf8);

// The predefined control classes the dialog manager knows by atom.
inline constexpr std::uint16_t kButtonAtom = 0x0080;
inline constexpr std::uint16_t kEditAtom = 0x0081;
inline constexpr std::uint16_t kStaticAtom = 0x0082;
inline constexpr std::uint16_t kListBoxAtom = 0x0083;
inline constexpr std::uint16_t kComboBoxAtom = 0x0085;

}  // namespace velk
