// SPDX-License-Identifier: MIT
#include "res/pictures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Holds the three channels apart so that a failed expectation names the one channel that differs.
struct Rgb {
    int r, g, b;
};

// Splits one pixel into its red, green and blue values with the Qt channel helpers.
Rgb At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

class ChartPicture : public testing::Test {
protected:
    // The picture is built once for the whole suite and shared through the static pointer, so
    // every test reads the same image and none may change it.
    static void SetUpTestSuite() { picture_ = new QImage(velk::MakeChartPicture()); }
    static void TearDownTestSuite() { delete picture_; }
    static const QImage& Picture() { return *picture_; }
    // Column 0 is pure red at the top, so its red channel is the row level.
    static int Level(int y) { return qRed(picture_->pixel(0, y)); }

private:
    static QImage* picture_;
};
QImage* ChartPicture::picture_ = nullptr;

TEST_F(ChartPicture, SizeAndFormat)
{
    EXPECT_EQ(Picture().width(), 360);
    EXPECT_EQ(Picture().height(), 328);
    EXPECT_EQ(Picture().format(), QImage::Format_RGB32);
}

TEST_F(ChartPicture, TopRowMatchesReferenceSamples)
{
    struct Sample {
        int column;
        Rgb colour;
    };
    // Reference colours of the top rows. Columns 358 and 359 hold lighter reds that leave the hue
    // sweep, which is why the sweep test stops at 357.
    const Sample samples[] = {
        {0, {255, 4, 0}},     {30, {255, 126, 0}},  {59, {253, 253, 0}},  {90, {122, 255, 0}},
        {119, {1, 255, 1}},   {150, {0, 255, 132}}, {179, {0, 253, 253}}, {210, {0, 122, 255}},
        {239, {1, 0, 255}},   {270, {132, 0, 255}}, {299, {255, 0, 252}}, {330, {255, 0, 122}},
        {357, {255, 0, 8}},   {358, {255, 50, 54}}, {359, {255, 128, 129}},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.column);
        // Rows 0 and 1 must agree because both sit at row level 255.
        for (int y : {0, 1}) {
            const Rgb got = At(Picture(), s.column, y);
            EXPECT_EQ(got.r, s.colour.r);
            EXPECT_EQ(got.g, s.colour.g);
            EXPECT_EQ(got.b, s.colour.b);
        }
    }
}

TEST_F(ChartPicture, TopRowFollowsHueOneDegreeAheadWithinSix)
{
    for (int x = 0; x <= 357; ++x) {
        SCOPED_TRACE(x);
        // Column x is compared with hue x + 1 at full saturation and value. For column 0, hue 1
        // gives about (255, 4, 0), which matches the first sample.
        const QColor ideal = QColor::fromHsv(x + 1, 255, 255);
        const Rgb got = At(Picture(), x, 0);
        EXPECT_LE(std::abs(got.r - ideal.red()), 6);
        EXPECT_LE(std::abs(got.g - ideal.green()), 6);
        EXPECT_LE(std::abs(got.b - ideal.blue()), 6);
    }
}

TEST_F(ChartPicture, RowLevelsMatchReference)
{
    struct Sample {
        int row, level;
    };
    // Row levels fall from 255 at the top to 0 in the last two rows.
    const Sample samples[] = {
        {0, 255},   {1, 255},   {2, 254},  {41, 223}, {82, 191}, {123, 159}, {162, 128},
        {163, 127}, {164, 127}, {165, 127}, {166, 126}, {205, 95}, {246, 63},  {287, 31},
        {325, 1},   {326, 0},   {327, 0},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.row);
        EXPECT_EQ(Level(s.row), s.level);
    }
}

TEST_F(ChartPicture, RowLevelStepsAndStaysNearStraightLine)
{
    for (int y = 0; y < 328; ++y) {
        SCOPED_TRACE(y);
        EXPECT_LE(std::abs(Level(y) - 255.0 * (327 - y) / 327), 1.03);
        if (y > 0) {
            const int step = Level(y) - Level(y - 1);
            // Going down, the level never rises and never drops more than 1 per row.
            EXPECT_TRUE(step == 0 || step == -1) << step;
        }
    }
}

// Every pixel is its column's top colour with each channel capped at the row level. At row 163
// (level 127), column 0's (255, 4, 0) becomes (127, 4, 0).
TEST_F(ChartPicture, EveryPixelIsTopColourLimitedByRowLevel)
{
    for (int y = 0; y < 328; ++y) {
        const int level = Level(y);
        for (int x = 0; x < 360; ++x) {
            const Rgb top = At(Picture(), x, 0);
            const Rgb got = At(Picture(), x, y);
            ASSERT_EQ(got.r, std::min(top.r, level)) << x << "," << y;
            ASSERT_EQ(got.g, std::min(top.g, level)) << x << "," << y;
            ASSERT_EQ(got.b, std::min(top.b, level)) << x << "," << y;
        }
    }
    for (int x = 0; x < 360; ++x) {
        EXPECT_EQ(Picture().pixel(x, 326), qRgb(0, 0, 0)) << x;
        EXPECT_EQ(Picture().pixel(x, 327), qRgb(0, 0, 0)) << x;
    }
}

TEST(Icon128, StripesInEveryRow)
{
    const QImage icon = velk::MakeIcon128();
    ASSERT_EQ(icon.size(), QSize(16, 16));
    EXPECT_FALSE(icon.hasAlphaChannel());

    const QRgb red = qRgb(255, 0, 0), yellow = qRgb(255, 255, 0), green = qRgb(0, 255, 0),
               cyan = qRgb(0, 255, 255), blue = qRgb(0, 0, 255), magenta = qRgb(255, 0, 255);
    // Red sits at both ends, with three columns each of yellow, green, cyan, blue and magenta in
    // between.
    const QRgb columns[16] = {red,  yellow, yellow, yellow, green,   green,   green,   cyan,
                              cyan, blue,   blue,   blue,   magenta, magenta, magenta, red};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(icon.pixel(x, y), columns[x]) << x << "," << y;
        }
    }
}

// Each theme size is drawn, not scaled: across the middle every pixel of the
// body is its stripe's colour at full strength, whole pixels per stripe, and the
// rounded corners and the margin of large sizes are transparent.
TEST(ThemeIcon, StripesDrawnSharpAtEverySize)
{
    const QImage icon = velk::MakeIcon128();
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage theme = velk::MakeThemeIcon(size);
        ASSERT_EQ(theme.size(), QSize(size, size));
        EXPECT_TRUE(theme.hasAlphaChannel());

        // Sizes of 128 and above keep a margin of size / 16 on each side. For 128 the margin is 8
        // and each stripe (128 - 16) / 16 = 7 pixels wide; for 16 there is no margin and each
        // stripe is 1 pixel.
        const int inset = size >= 128 ? size / 16 : 0;
        const int stripe = (size - 2 * inset) / 16;
        for (int x = 0; x < size; ++x) {
            const QRgb got = theme.pixel(x, size / 2);
            if (x < inset || x >= size - inset) {
                EXPECT_EQ(qAlpha(got), 0) << x;
            } else {
                // A body pixel takes the colour of icon column (x - inset) / stripe. At size 128,
                // x = 20 gives 12 / 7 = 1, which is yellow.
                EXPECT_EQ(got, icon.pixel((x - inset) / stripe, 0)) << x;
            }
        }
        for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)}) {
            // The point one margin in from each corner lies on the rounded corner, so it must be
            // mostly transparent.
            const QPoint in = corner + QPoint(corner.x() == 0 ? inset : -inset, corner.y() == 0 ? inset : -inset);
            EXPECT_LT(qAlpha(theme.pixel(in)), 128) << in.x() << "," << in.y();
            if (inset > 0) {
                EXPECT_EQ(qAlpha(theme.pixel(corner)), 0) << corner.x() << "," << corner.y();
            }
        }
    }
}

TEST(ThemeIcon, OnlyWholeStripes)
{
    // None of these sizes splits into 16 whole-pixel stripes. For example, 24 gives 1.5 pixels per
    // stripe, and 1040 has a margin of 65 and a body of 910, which 16 does not divide.
    for (int size : {0, 8, 24, 100, 1040}) EXPECT_TRUE(velk::MakeThemeIcon(size).isNull()) << size;
}

}  // namespace
