// SPDX-License-Identifier: MIT
// The window templates as data, without a display: what the builder relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "platform/dialog_template.h"
#include "res/resource.h"
#include "res/templates.h"

namespace velk {
namespace {

// Each case gives a count of dialog units and the expected pixels across and down. The table fits
// a scale of 7/4 across and 3/2 down with halves rounded away from zero: 399 × 3/2 = 598.5 gives
// 599, 166 × 7/4 = 290.5 gives 291, and -1 × 3/2 = -1.5 gives -2, so negative inputs mirror
// positive ones.
TEST(Templates, DialogUnitsBecomePixelsRoundedAsMulDivRounds)
{
    struct Case {
        int units;
        int x;
        int y;
    };
    const Case cases[] = {{0, 0, 0},       {4, 7, 6},         {379, 663, 569},  {399, 698, 599},
                          {166, 291, 249}, {173, 303, 260},   {1, 2, 2},        {-1, -2, -2},
                          {2, 4, 3},       {-2, -4, -3}};
    for (const Case& c : cases) {
        // Failures are labelled with the unit count of the case.
        SCOPED_TRACE(c.units);
        EXPECT_EQ(DluToPixelsX(c.units), c.x);
        EXPECT_EQ(DluToPixelsY(c.units), c.y);
    }
}

TEST(Templates, MainWindowHoldsSixtyNineControlsInsideItsFrame)
{
    // A null result stops the test here, since every later line dereferences the template.
    const DialogTemplate* t = FindDialogTemplate(IDD_SENSOR_DIALOG);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cx, 379);
    EXPECT_EQ(t->cy, 399);
    EXPECT_NE(t->style & WS_VISIBLE, 0u);
    EXPECT_STREQ(t->caption, "VELK-C4-M210ｻﾝﾌﾟﾙ");
    // This is an ASSERT because the loop below indexes the items and looks one item back.
    ASSERT_EQ(t->items.size(), 69u);

    std::set<int> ids;
    std::set<int> disabled;
    // The tab stops go into a vector, not a set, because their order is the tab order and is
    // checked.
    std::vector<int> tabStops;
    for (std::size_t i = 0; i < t->items.size(); ++i) {
        const DialogItem& item = t->items[i];
        SCOPED_TRACE(item.id);
        // Items with kNoId may repeat; only real ids must be unique.
        if (item.id != kNoId) {
            EXPECT_TRUE(ids.insert(item.id).second) << "duplicate id";
        }
        EXPECT_GE(item.x, 0);
        EXPECT_GE(item.y, 0);
        EXPECT_LE(item.x + item.cx, t->cx);
        // The combo box's height is that of its dropped list.
        if (item.cls != ControlClass::ComboBox) {
            EXPECT_LE(item.y + item.cy, t->cy);
        }
        // The chart placeholder is the one item without WS_VISIBLE, and every other item has it.
        EXPECT_EQ((item.style & WS_VISIBLE) == 0, item.id == IDC_CHART);
        if ((item.style & WS_DISABLED) != 0) disabled.insert(item.id);
        if ((item.style & WS_TABSTOP) != 0) tabStops.push_back(item.id);
        // An up-down must directly follow an edit box. ASSERT_GT guards the i - 1 index, and the
        // id offsets must match: the nth spin id pairs with the nth edit id.
        if (item.cls == ControlClass::UpDown) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(t->items[i - 1].cls, ControlClass::Edit) << "an up-down's buddy is the edit box before it";
            EXPECT_EQ(item.id - IDC_SPIN_CAP_RED, t->items[i - 1].id - IDC_CAP_RED);
        }
    }
    EXPECT_EQ(disabled, (std::set<int>{1003, 1030, 1033, 1034, 1048, 1050}));
    EXPECT_EQ(tabStops, (std::vector<int>{1000, 1002, 1003, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019,
                                          1020, 1021, 1022, 1033, 1034, 1030, 1050, 1048, 1029, IDOK}));
    // Exactly one default button, Connect; the Exit button is the OK command.
    int defaults = 0;
    for (const DialogItem& item : t->items)
        if (item.cls == ControlClass::Button && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            ++defaults;
            EXPECT_EQ(item.id, IDC_CONNECT);
        }
    EXPECT_EQ(defaults, 1);
}

TEST(Templates, AboutBoxAndStrings)
{
    const DialogTemplate* t = FindDialogTemplate(IDD_ABOUTBOX);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->caption, "このｿﾌﾄについて");
    // Unlike the main window, the About box is hidden until it is shown.
    EXPECT_EQ(t->style & WS_VISIBLE, 0u);
    ASSERT_EQ(t->items.size(), 6u);
    for (const DialogItem& item : t->items) {
        EXPECT_LE(item.x + item.cx, t->cx);
        EXPECT_LE(item.y + item.cy, t->cy);
    }
    EXPECT_EQ(t->items[3].id, IDOK);
    // An id with no template gives null.
    EXPECT_EQ(FindDialogTemplate(101), nullptr);

    EXPECT_STREQ(FindStringResource(IDS_ABOUTBOX), "VELK のﾊﾞｰｼﾞｮﾝ情報(&A)...");
    EXPECT_STREQ(FindStringResource(AFX_IDP_FAILED_TO_LAUNCH_HELP), "ﾍﾙﾌﾟの起動に失敗しました。");
    // An id with no string gives null.
    EXPECT_EQ(FindStringResource(102), nullptr);
}

TEST(Templates, PortMapWindow)
{
    const DialogTemplate* t = FindDialogTemplate(IDD_PORT_MAP);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->caption, "ﾎﾟｰﾄ設定");
    EXPECT_EQ(t->style & WS_VISIBLE, 0u);
    std::set<int> ids;
    for (std::size_t i = 0; i < t->items.size(); ++i) {
        const DialogItem& item = t->items[i];
        SCOPED_TRACE(item.id);
        if (item.id != kNoId) {
            EXPECT_TRUE(ids.insert(item.id).second) << "duplicate id";
        }
        EXPECT_LE(item.x + item.cx, t->cx);
        if (item.cls != ControlClass::ComboBox) {
            EXPECT_LE(item.y + item.cy, t->cy);
        }
        // A label's mnemonic leads to the control after it, which takes the focus.
        if (item.cls == ControlClass::Static && std::strchr(item.text, '&') != nullptr) {
            ASSERT_LT(i + 1, t->items.size());
            EXPECT_NE(t->items[i + 1].style & WS_TABSTOP, 0u);
        }
    }
    // Comparing the whole set means the template holds no controls beyond these eight ids.
    EXPECT_EQ(ids, (std::set<int>{IDC_MAP_LINES, IDC_MAP_PORT, IDC_MAP_DEVICE, IDC_MAP_ADD, IDC_MAP_CHANGE,
                                  IDC_MAP_REMOVE, IDC_MAP_ADVICE, IDCANCEL}));
    EXPECT_STREQ(FindStringResource(IDS_PORT_MAP), "ﾎﾟｰﾄ設定(&P)...");
}

}  // namespace
}  // namespace velk
