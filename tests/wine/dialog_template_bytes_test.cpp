// SPDX-License-Identifier: MIT
// The in-memory dialog template's bytes, read back field by field as the
// dialog manager reads them. Runs on Linux and under Wine alike.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <variant>

#include "platform/win32/dialog_template_win32.h"
#include "res/templates.h"

namespace velk {
namespace {

// A name or a number, as sz_Or_Ord fields hold them.
using NameOrOrdinal = std::variant<std::u16string, std::uint16_t>;

// Reads the template's bytes through a cursor `at`. Every read goes through Take, so no read runs
// past the end of `bytes`. `bytes` is held by reference, so the vector must outlive the Reader.
struct Reader {
    const std::vector<std::byte>& bytes;
    std::size_t at = 0;

    std::uint16_t Word()
    {
        std::uint16_t v = 0;
        Take(&v, sizeof v);
        return v;
    }
    std::uint32_t Dword()
    {
        std::uint32_t v = 0;
        Take(&v, sizeof v);
        return v;
    }
    // Coordinates are signed 16-bit values, so a word of 0xFFFB reads back as -5, which is what
    // the hand-made template at x = -5 expects.
    int Short() { return static_cast<std::int16_t>(Word()); }
    std::uint8_t Byte()
    {
        std::uint8_t v = 0;
        Take(&v, 1);
        return v;
    }
    std::u16string Text()
    {
        std::u16string s;
        // Reads UTF-16 code units up to a zero word and consumes that terminator. A run with no
        // terminator still stops, because a read past the end returns 0.
        for (char16_t c = static_cast<char16_t>(Word()); c != 0; c = static_cast<char16_t>(Word())) s.push_back(c);
        return s;
    }
    // A leading 0xFFFF word marks an ordinal in the next word. Otherwise the cursor is rewound so
    // the first word is read again as the string's first character. A lone zero word gives an
    // empty string, which the tests take to mean "none".
    NameOrOrdinal NameOrOrd()
    {
        const std::size_t start = at;
        if (Word() == 0xFFFF) return Word();
        at = start;
        return Text();
    }
    void Take(void* out, std::size_t n)
    {
        // An ASSERT in a void function returns only from Take and records the failure. The
        // caller's zero-initialised value stays as it is and `at` does not move.
        ASSERT_LE(at + n, bytes.size()) << "read past the template's end";
        std::memcpy(out, bytes.data() + at, n);
        at += n;
    }
};

// `offset` is where the item starts after alignment, so the tests can check each item lies on a
// four-byte boundary.
struct ReadItem {
    std::size_t offset;
    std::uint32_t helpId, exStyle, style;
    int x, y, cx, cy;
    std::uint32_t id;
    NameOrOrdinal cls, text;
    std::uint16_t extra;
};

// Holds the fields in the order the extended template lays them out. The font fields stay zero
// unless the style asks for a font.
struct ReadTemplate {
    std::uint16_t version, signature;
    std::uint32_t helpId, exStyle, style;
    std::uint16_t count;
    int x, y, cx, cy;
    NameOrOrdinal menu, cls;
    std::u16string caption;
    std::uint16_t pointSize = 0, weight = 0;
    std::uint8_t italic = 0, charset = 0;
    std::u16string face;
    std::vector<ReadItem> items;
    std::size_t end;
};

// Reads the header first, then the font block if the style has one, then `count` items. Each item
// is realigned before it is read.
ReadTemplate Read(const std::vector<std::byte>& bytes)
{
    Reader r{bytes};
    ReadTemplate t{};
    t.version = r.Word();
    t.signature = r.Word();
    t.helpId = r.Dword();
    t.exStyle = r.Dword();
    t.style = r.Dword();
    t.count = r.Word();
    t.x = r.Short(), t.y = r.Short(), t.cx = r.Short(), t.cy = r.Short();
    t.menu = r.NameOrOrd();
    t.cls = r.NameOrOrd();
    t.caption = r.Text();
    // 0x40 is DS_SETFONT. Without it the template has no point size, weight, italic flag, charset
    // or face, and the first item follows the caption directly.
    if (t.style & 0x40) {
        t.pointSize = r.Word();
        t.weight = r.Word();
        t.italic = r.Byte();
        t.charset = r.Byte();
        t.face = r.Text();
    }
    for (int i = 0; i < t.count; ++i) {
        // Rounds the cursor up to a multiple of four. For example, 38 becomes 41 & ~3 = 40, and 40
        // stays 40.
        r.at = (r.at + 3) & ~std::size_t{3};
        ReadItem item{};
        item.offset = r.at;
        item.helpId = r.Dword();
        item.exStyle = r.Dword();
        item.style = r.Dword();
        item.x = r.Short(), item.y = r.Short(), item.cx = r.Short(), item.cy = r.Short();
        item.id = r.Dword();
        item.cls = r.NameOrOrd();
        item.text = r.NameOrOrd();
        // `extra` counts creation-data bytes after the word. They are skipped so the next item's
        // alignment is taken from the true end of this one.
        item.extra = r.Word();
        r.at += item.extra;
        t.items.push_back(item);
    }
    // Padding is added only before an item, so `end` must equal the byte count exactly when
    // nothing trails the last item.
    t.end = r.at;
    return t;
}

// Predefined control classes are written as ordinals (0x0080 button, 0x0081 edit, 0x0082 static,
// 0x0083 list box, 0x0085 combo box). Common and custom controls are written by class name. The
// final return covers values outside the enum.
NameOrOrdinal ExpectedClass(ControlClass cls)
{
    switch (cls) {
    case ControlClass::Static: return std::uint16_t{0x0082};
    case ControlClass::Button: return std::uint16_t{0x0080};
    case ControlClass::Edit: return std::uint16_t{0x0081};
    case ControlClass::ListBox: return std::uint16_t{0x0083};
    case ControlClass::ComboBox: return std::uint16_t{0x0085};
    case ControlClass::UpDown: return std::u16string(u"msctls_updown32");
    case ControlClass::Trackbar: return std::u16string(u"msctls_trackbar32");
    case ControlClass::ProgressBar: return std::u16string(u"msctls_progress32");
    case ControlClass::ListView: return std::u16string(u"SysListView32");
    case ControlClass::ChartArea: return std::u16string(u"VelkChartArea");
    }
    return std::uint16_t{0};
}

TEST(DialogTemplateBytes, EveryTemplateReadsBackFieldByField)
{
    for (const DialogTemplate* t : DialogTemplates()) {
        SCOPED_TRACE(t->id);
        const std::vector<std::byte> bytes = BuildDialogTemplateEx(*t);
        const ReadTemplate r = Read(bytes);
        EXPECT_EQ(r.version, 1);
        EXPECT_EQ(r.signature, 0xFFFF);
        EXPECT_EQ(r.style, t->style);
        EXPECT_EQ(r.exStyle, t->exStyle);
        EXPECT_EQ((std::array{r.x, r.y, r.cx, r.cy}), (std::array{t->x, t->y, t->cx, t->cy}));
        // Neither the menu nor the class is set, so each is a single zero word and reads back as
        // an empty string.
        EXPECT_EQ(r.menu, NameOrOrdinal(std::u16string()));
        EXPECT_EQ(r.cls, NameOrOrdinal(std::u16string()));
        EXPECT_EQ(r.pointSize, t->pointSize);
        EXPECT_EQ(r.face, u"ＭＳ Ｐゴシック");
        EXPECT_EQ(r.italic, 0);
        ASSERT_EQ(r.items.size(), t->items.size());
        for (std::size_t i = 0; i < r.items.size(); ++i) {
            const ReadItem& got = r.items[i];
            const DialogItem& want = t->items[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(got.offset % 4, 0u) << "an item must start on a DWORD boundary";
            EXPECT_EQ(static_cast<int>(got.id), want.id);
            EXPECT_EQ(got.style, want.style);
            EXPECT_EQ((std::array{got.x, got.y, got.cx, got.cy}), (std::array{want.x, want.y, want.cx, want.cy}));
            EXPECT_EQ(got.cls, ExpectedClass(want.cls));
            // A text starting with '#' may be written as a resource ordinal instead of a string.
            // Its expected form depends on the control's style, so this test leaves it unchecked.
            if (want.text[0] != '#') {
                EXPECT_EQ(got.text, NameOrOrdinal(Utf8ToUtf16(want.text)));
            }
            EXPECT_EQ(got.extra, 0);
        }
        EXPECT_EQ(r.end, bytes.size()) << "bytes left over after the last item";
    }
}

// Texts spelled out here as the compiler encodes them, independently of the
// builder's own conversion.
TEST(DialogTemplateBytes, TextsAndIconOrdinal)
{
    const ReadTemplate main = Read(BuildDialogTemplateEx(kSensorDialogTemplate));
    EXPECT_EQ(main.caption, u"VELK-C4-M210ｻﾝﾌﾟﾙ");
    EXPECT_EQ(main.items[0].text, NameOrOrdinal(std::u16string(u"通信ﾎﾟｰﾄ(&C)")));
    EXPECT_EQ(main.items[2].text, NameOrOrdinal(std::u16string(u"通信開始(&S)")));
    // The second item has an empty text, which is written as one zero word and not as an ordinal.
    EXPECT_EQ(main.items[1].text, NameOrOrdinal(std::u16string()));
    EXPECT_EQ(main.items.back().id, 1u);  // IDOK

    const ReadTemplate about = Read(BuildDialogTemplateEx(kAboutDialogTemplate));
    // The icon by number, as a resource compiler writes "#128".
    EXPECT_EQ(about.items[0].text, NameOrOrdinal(std::uint16_t{128}));
    // An id of -1 stored in the DWORD id field reads back as 0xFFFFFFFF.
    EXPECT_EQ(about.items[0].id, 0xFFFFFFFFu);  // no id: -1
    EXPECT_EQ(about.items[1].text,
              NameOrOrdinal(std::u16string(u"VELK ｶﾗｰｾﾝｻ評価ﾎﾞｰﾄﾞ\nVELK-C4-M210 実験用ﾌﾟﾛｸﾞﾗﾑ")));
}

// A hand-made template whose texts put every item at a different remainder
// of four before the alignment, and a text static whose "#" text is not a
// resource number.
TEST(DialogTemplateBytes, AlignsAfterTextsOfEveryLength)
{
    // Each extra text character adds two bytes, so these button items end at different positions
    // mod four and need different padding before the next one. The three statics check when "#"
    // text becomes a number.
    static constexpr DialogItem items[] = {
        {10, ControlClass::Button, "", 1, 2, 3, 4, 0},
        {11, ControlClass::Button, "a", 1, 2, 3, 4, 0},
        {12, ControlClass::Button, "ab", 1, 2, 3, 4, 0},
        {13, ControlClass::Button, "abc", 1, 2, 3, 4, 0},
        {14, ControlClass::Static, "#7", -5, -6, 3, 4, 0},  // SS_LEFT: a text
        {15, ControlClass::Static, "#7", 1, 2, 3, 4, 0x0E},  // SS_BITMAP: a number
        {16, ControlClass::Static, "#x", 1, 2, 3, 4, 0x03},  // SS_ICON, not a number
    };
    // The style is 0, so no font block is written and the face reads back empty.
    const DialogTemplate t{1, "", 0, 0, 10, 10, 0, 0, 0, "", items};  // no DS_SETFONT: no font
    const std::vector<std::byte> bytes = BuildDialogTemplateEx(t);
    const ReadTemplate r = Read(bytes);
    ASSERT_EQ(r.items.size(), std::size(items));
    EXPECT_EQ(r.face, u"");
    for (const ReadItem& item : r.items) EXPECT_EQ(item.offset % 4, 0u) << item.id;
    EXPECT_EQ(r.items[3].text, NameOrOrdinal(std::u16string(u"abc")));
    // Under SS_LEFT, "#7" is written as plain text.
    EXPECT_EQ(r.items[4].text, NameOrOrdinal(std::u16string(u"#7")));
    EXPECT_EQ((std::array{r.items[4].x, r.items[4].y}), (std::array{-5, -6}));
    // Under SS_BITMAP, the same "#7" becomes the ordinal 7.
    EXPECT_EQ(r.items[5].text, NameOrOrdinal(std::uint16_t{7}));
    // Under SS_ICON, "#x" has no number after the '#', so it stays text.
    EXPECT_EQ(r.items[6].text, NameOrOrdinal(std::u16string(u"#x")));
    EXPECT_EQ(r.end, bytes.size());
}

// Each malformed or out-of-range sequence becomes one U+FFFD, and the bytes around it still
// convert.
TEST(DialogTemplateBytes, Utf8ToUtf16)
{
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"OK", u"OK"},
        {"ﾎﾟｰﾄ", u"\uFF8E\uFF9F\uFF70\uFF84"},  // half-width katakana, three bytes each
        {"é", u"\u00E9"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // beyond the BMP: a surrogate pair
        {"a\x80z", u"a\uFFFDz"},              // a stray continuation byte
        {"a\xE3\x81z", u"a\uFFFDz"},          // a sequence cut short
        {"\xE3\x81", u"\uFFFD"},              // cut short by the end
        {"\xC0\x80", u"\uFFFD"},              // overlong NUL
        {"\xED\xA0\x80", u"\uFFFD"},          // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},      // past U+10FFFF
        {"\xFF", u"\uFFFD"},
    };
    // The UTF-8 input is streamed with each failure so the failing case can be identified.
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
}

}  // namespace
}  // namespace velk
