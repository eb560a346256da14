// SPDX-License-Identifier: MIT
#include "platform/win32/japanese_font_win32.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace velk::win32 {

namespace {

// Hiragana, katakana, a kanji and a half-width katakana: what the program's
// texts are made of.
constexpr std::wstring_view kSample = L"\u3042\u30A2\u901A\uFF7B";
// A face the size of the templates' 9 points, for the glyph check only.
constexpr int kCheckHeight = -12;

// The system's Japanese UI faces, the newer and the older; a Windows with
// Japanese support has at least one of them.
constexpr const wchar_t* kJapaneseUiFaces[] = {
    L"MS UI Gothic", L"Meiryo UI", L"Meiryo", L"Yu Gothic UI", L"MS PGothic", L"MS Gothic",
};

::HFONT FontOfFace(const std::wstring& face, int height, BYTE charset)
{
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

int CALLBACK NoteFound(const LOGFONTW* /*font*/, const TEXTMETRICW* /*metric*/, DWORD /*type*/, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// Installed under that very name: the mapper would give another face for a
// name it does not know, so the glyph check alone could answer for that one.
bool Installed(const wchar_t* face)
{
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(query.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    const HDC dc = CreateCompatibleDC(nullptr);
    EnumFontFamiliesExW(dc, &query, &NoteFound, reinterpret_cast<LPARAM>(&found), 0);
    DeleteDC(dc);
    return found;
}

struct Candidate {
    bool proportional;
    std::wstring face;
};

int CALLBACK CollectJapanese(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD /*type*/, LPARAM list)
{
    // "@" faces are the vertical forms of the others.
    if (font->lfFaceName[0] == L'@') return 1;
    auto& faces = *reinterpret_cast<std::vector<Candidate>*>(list);
    // TMPF_FIXED_PITCH set means a proportional face.
    const bool proportional = (metric->tmPitchAndFamily & TMPF_FIXED_PITCH) != 0;
    for (const Candidate& c : faces)
        if (c.face == font->lfFaceName) return 1;
    faces.push_back({proportional, font->lfFaceName});
    return 1;
}

std::wstring Choose(const std::wstring& wanted)
{
    if (FaceHasGlyphs(wanted, kCheckHeight, kSample)) return wanted;
    for (const wchar_t* face : kJapaneseUiFaces)
        if (Installed(face) && FaceHasGlyphs(face, kCheckHeight, kSample)) return face;
    std::vector<Candidate> faces;
    LOGFONTW query{};
    query.lfCharSet = SHIFTJIS_CHARSET;
    const HDC dc = CreateCompatibleDC(nullptr);
    EnumFontFamiliesExW(dc, &query, &CollectJapanese, reinterpret_cast<LPARAM>(&faces), 0);
    DeleteDC(dc);
    for (const bool proportional : {true, false})
        for (const Candidate& c : faces)
            if (c.proportional == proportional && FaceHasGlyphs(c.face, kCheckHeight, kSample)) return c.face;
    return wanted;
}

}  // namespace

bool HasGlyphs(::HFONT font, std::wstring_view text)
{
    if (font == nullptr || text.empty()) return font != nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return false;
    const HGDIOBJ previous = SelectObject(dc, font);
    std::vector<WORD> glyphs(text.size());
    const DWORD n = GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()), glyphs.data(),
                                     GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, previous);
    DeleteDC(dc);
    if (n == GDI_ERROR) return false;
    for (const WORD g : glyphs)
        if (g == 0xFFFF) return false;
    return true;
}

bool FaceHasGlyphs(const std::wstring& face, int height, std::wstring_view text)
{
    const ::HFONT font = FontOfFace(face, height, DEFAULT_CHARSET);
    const bool has = HasGlyphs(font, text);
    if (font != nullptr) DeleteObject(font);
    return has;
}

const std::wstring& JapaneseFace(const std::wstring& wanted)
{
    static std::mutex lock;
    static std::map<std::wstring, std::wstring> chosen;
    const std::lock_guard<std::mutex> hold(lock);
    auto it = chosen.find(wanted);
    if (it == chosen.end()) it = chosen.emplace(wanted, Choose(wanted)).first;
    return it->second;
}

}  // namespace velk::win32
