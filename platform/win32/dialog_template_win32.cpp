// SPDX-License-Identifier: MIT
#include "platform/win32/dialog_template_win32.h"

#include <cstring>

#include "platform/dialog_template.h"

namespace velk {

namespace {

// The window system's numbers under names of our own: this file must build
// where win_defs.h's names are the system headers' macros as well.
constexpr std::uint32_t kSetFont = 0x40;        // DS_SETFONT
constexpr std::uint32_t kStaticTypeMask = 0x1F; // SS_TYPEMASK
constexpr std::uint32_t kStaticIcon = 0x3;      // SS_ICON
constexpr std::uint32_t kStaticBitmap = 0xE;    // SS_BITMAP
constexpr std::uint16_t kFontWeightNormal = 400;
// The face name chooses the font; a character set of its own would let the
// font mapper prefer another face that has it.
constexpr std::uint8_t kDefaultCharset = 1;

class Writer {
public:
    void Word(std::uint16_t v) { Raw(&v, sizeof v); }
    void Dword(std::uint32_t v) { Raw(&v, sizeof v); }
    void Short(int v) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
    void Byte(std::uint8_t v) { bytes_.push_back(static_cast<std::byte>(v)); }
    void Text(std::u16string_view s)
    {
        for (char16_t c : s) Word(c);
        Word(0);
    }
    void Ordinal(std::uint16_t v)
    {
        Word(0xFFFF);
        Word(v);
    }
    void AlignDword()
    {
        while (bytes_.size() % 4 != 0) Byte(0);
    }
    std::vector<std::byte> Take() { return std::move(bytes_); }

private:
    // The dialog manager reads the numbers little-endian, as every Windows
    // machine stores them; the Linux check runs on little-endian hosts too.
    void Raw(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::byte*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    std::vector<std::byte> bytes_;
};

void WriteClass(Writer& w, ControlClass cls)
{
    switch (cls) {
    case ControlClass::Button: w.Ordinal(kButtonAtom); return;
    case ControlClass::Edit: w.Ordinal(kEditAtom); return;
    case ControlClass::Static: w.Ordinal(kStaticAtom); return;
    case ControlClass::ListBox: w.Ordinal(kListBoxAtom); return;
    case ControlClass::ComboBox: w.Ordinal(kComboBoxAtom); return;
    // The common controls have no atom: they are registered by name when
    // the program initialises them.
    case ControlClass::UpDown: w.Text(u"msctls_updown32"); return;
    case ControlClass::Trackbar: w.Text(u"msctls_trackbar32"); return;
    case ControlClass::ProgressBar: w.Text(u"msctls_progress32"); return;
    case ControlClass::ListView: w.Text(u"SysListView32"); return;
    // Ours: registered by the layer before the first dialog is built.
    case ControlClass::ChartArea: w.Text(u"VelkChartArea"); return;
    }
    w.Ordinal(kStaticAtom);
}

// "#128" on an icon or bitmap static names a resource by number, as a
// resource compiler writes it; the static then loads it from the module the
// dialog is created for.
bool ResourceOrdinal(const DialogItem& item, std::uint16_t& ordinal)
{
    if (item.cls != ControlClass::Static) return false;
    const std::uint32_t type = item.style & kStaticTypeMask;
    if (type != kStaticIcon && type != kStaticBitmap) return false;
    const std::string_view text = item.text;
    if (text.size() < 2 || text[0] != '#') return false;
    unsigned value = 0;
    for (char c : text.substr(1)) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 0xFFFF) return false;
    }
    ordinal = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1F, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, min = 0x10000;
        } else {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (s[j] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            i = j;  // past what was read, or at the byte that broke the sequence
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i = j;
    }
    return out;
}

std::vector<std::byte> BuildDialogTemplateEx(const DialogTemplate& t)
{
    Writer w;
    w.Word(1);       // dlgVer
    w.Word(0xFFFF);  // signature: the extended form
    w.Dword(0);      // helpID: the framework derives help contexts itself
    w.Dword(t.exStyle);
    w.Dword(t.style);
    w.Word(static_cast<std::uint16_t>(t.items.size()));
    w.Short(t.x);
    w.Short(t.y);
    w.Short(t.cx);
    w.Short(t.cy);
    w.Word(0);  // no menu
    w.Word(0);  // the dialog manager's own window class
    w.Text(Utf8ToUtf16(t.caption));
    if (t.style & kSetFont) {
        w.Word(static_cast<std::uint16_t>(t.pointSize));
        w.Word(kFontWeightNormal);
        w.Byte(0);  // not italic
        w.Byte(kDefaultCharset);
        w.Text(Utf8ToUtf16(t.faceName));
    }
    for (const DialogItem& item : t.items) {
        w.AlignDword();
        w.Dword(0);  // helpID
        w.Dword(0);  // exStyle
        w.Dword(item.style);
        w.Short(item.x);
        w.Short(item.y);
        w.Short(item.cx);
        w.Short(item.cy);
        w.Dword(static_cast<std::uint32_t>(item.id));
        WriteClass(w, item.cls);
        std::uint16_t ordinal = 0;
        if (ResourceOrdinal(item, ordinal))
            w.Ordinal(ordinal);
        else
            w.Text(Utf8ToUtf16(item.text));
        w.Word(0);  // no creation data
    }
    return w.Take();
}

}  // namespace velk
