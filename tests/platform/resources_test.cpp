// SPDX-License-Identifier: MIT
// The resources the framework looks up by number: what it gives for a number
// nothing is registered under, what a registration gives, and that the
// program's own registration reaches every template and string.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/cwnd.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "res/pictures.h"
#include "res/resource.h"
#include "res/templates.h"
#include "platform/qt/handles.h"

namespace velk {
namespace {

// Numbers the program leaves free.
constexpr int kNothing = 9000;
constexpr int kTestTemplate = 9001;
constexpr int kTestIcon = 9002;
constexpr int kTestPicture = 9003;
constexpr int kTestString = 9004;

TEST(Resources, ANumberWithNothingRegisteredGivesTheEmptyResult)
{
    EXPECT_EQ(LoadDialogTemplate(kNothing), nullptr);
    EXPECT_EQ(LoadString(kNothing), "");
    EXPECT_TRUE(LoadIcon(kNothing).IsNull());
    ASSERT_NE(LoadBitmap(kNothing), nullptr);
    EXPECT_TRUE(LoadBitmap(kNothing)->IsNull());

    CDialog missing(kNothing);
    EXPECT_EQ(missing.Create(), FALSE);
    EXPECT_EQ(Widget(missing.m_hWnd), nullptr);
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST(Resources, AStringRegisteredAgainReplacesTheFirst)
{
    RegisterString(kTestString, "ﾃｽﾄ");
    EXPECT_EQ(LoadString(kTestString), "ﾃｽﾄ");
    RegisterString(kTestString, "second");
    EXPECT_EQ(LoadString(kTestString), "second");
}

Bitmap Filled(std::uint32_t colour) { return Bitmap(4, 4, colour); }

// Made at the first load and shared from then on (the chart's marker keeps
// its composition while the picture object stays); a new registration brings
// a new picture.
TEST(Resources, APictureIsMadeOnceAndSharedUntilRegisteredAgain)
{
    auto made = std::make_shared<int>(0);
    RegisterBitmap(kTestPicture, [made] {
        ++*made;
        return Filled(RgbPixel(0, 0, 255));
    });
    EXPECT_EQ(*made, 0);
    const std::shared_ptr<const Bitmap> first = LoadBitmap(kTestPicture);
    const std::shared_ptr<const Bitmap> second = LoadBitmap(kTestPicture);
    EXPECT_EQ(*made, 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->Pixel(0, 0), RgbPixel(0, 0, 255));

    RegisterBitmap(kTestPicture, [] { return Filled(RgbPixel(0, 255, 0)); });
    const std::shared_ptr<const Bitmap> again = LoadBitmap(kTestPicture);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->Pixel(0, 0), RgbPixel(0, 255, 0));
    EXPECT_EQ(first->Pixel(0, 0), RgbPixel(0, 0, 255));  // what a caller kept stays as it was
}

// An icon static shows the icon its template text names by number, and
// nothing when the text names no registered icon or no number at all.
TEST(Resources, AnIconStaticShowsTheIconItsTemplateNames)
{
    RegisterIcon(kTestIcon, [] { return Filled(RgbPixel(1, 2, 3)); });
    constexpr std::uint32_t kIcon = WS_CHILD | WS_VISIBLE | SS_ICON;
    static constexpr std::array<DialogItem, 5> items{{
        {1, ControlClass::Static, "#9002", 0, 0, 20, 20, kIcon},
        {2, ControlClass::Static, "#9000", 20, 0, 20, 20, kIcon},
        {3, ControlClass::Static, "#9002x", 40, 0, 20, 20, kIcon},
        {4, ControlClass::Static, "9002", 60, 0, 20, 20, kIcon},
        {5, ControlClass::Static, "", 80, 0, 20, 20, kIcon},
    }};
    static constexpr DialogTemplate icons{kTestTemplate, "icons", 0, 0, 100, 20, WS_POPUP | WS_CAPTION, 0, 9,
                                          "Sans Serif", items};
    RegisterDialogTemplate(icons);
    ASSERT_EQ(LoadDialogTemplate(kTestTemplate), &icons);

    CDialog dlg(kTestTemplate);
    ASSERT_TRUE(dlg.Create());
    for (const DialogItem& item : items) {
        SCOPED_TRACE(item.text);
        auto* label = qobject_cast<QLabel*>(Widget(dlg.GetDlgItem(item.id)->m_hWnd));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->size(), QSize(32, 32));
        if (item.id == 1) {
            ASSERT_FALSE(label->pixmap().isNull());
            EXPECT_EQ(label->pixmap().toImage().pixel(0, 0), qRgb(1, 2, 3));
        } else {
            EXPECT_TRUE(label->pixmap().isNull());
        }
    }
    dlg.DestroyWindow();
}

TEST(ProgramResources, EveryTemplateAndStringIsRegistered)
{
    for (const DialogTemplate* t : DialogTemplates()) EXPECT_EQ(LoadDialogTemplate(t->id), t) << t->id;
    for (const StringResource& s : StringTable()) EXPECT_EQ(LoadString(s.id), s.text) << s.id;
    EXPECT_FALSE(LoadIcon(IDR_MAINFRAME).IsNull());
    EXPECT_EQ(LoadBitmap(IDB_CHART)->width, kChartPictureWidth);
    EXPECT_EQ(LoadBitmap(IDB_CHART)->height, kChartPictureHeight);
    EXPECT_EQ(*LoadBitmap(IDB_CHART), BitmapOf(MakeChartPicture()));
}

}  // namespace
}  // namespace velk
