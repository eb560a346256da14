// SPDX-License-Identifier: MIT
// A face that draws the program's Japanese texts. The templates ask for
// "ＭＳ Ｐゴシック", which a Windows without the Japanese supplemental fonts
// lacks: its font mapper then gives a face without the glyphs, and every
// Japanese character comes out as an empty box.
#pragma once

#include <string>

#include "platform/win32/win32_api.h"

namespace velk::win32 {

// The face the program's window templates ask for, "ＭＳ Ｐゴシック".
inline constexpr const wchar_t* kTemplateFace = L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";

// `wanted` when the font it names (itself or through the system's font
// substitutes) has the Japanese glyphs; else the first installed of the
// system's Japanese UI faces (MS UI Gothic, Meiryo UI, Meiryo, Yu Gothic UI,
// MS PGothic, MS Gothic); else the first proportional, then any, face with
// the Japanese character set that has the glyphs; else `wanted`. Asked once
// per face: the answer is kept for the program's life.
const std::wstring& JapaneseFace(const std::wstring& wanted);

// Whether the font has a glyph of its own for every character of the text
// (what the system would draw as an empty box has none).
bool HasGlyphs(::HFONT font, std::wstring_view text);

// The same question for a face at the size of `height` (a LOGFONT height).
bool FaceHasGlyphs(const std::wstring& face, int height, std::wstring_view text);

}  // namespace velk::win32
