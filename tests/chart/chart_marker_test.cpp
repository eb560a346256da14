// SPDX-License-Identifier: MIT
#include "ui/chart_marker.h"

#include "platform/qt/bitmap_image.h"
#include "res/pictures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 1-pixel outline of the circle in an 8 x 8 box, right and bottom excluded.
constexpr const char* kOutline[8] = {
    "..####..",
    ".#....#.",
    "#......#",
    "#......#",
    "#......#",
    "#......#",
    ".#....#.",
    "..####..",
};
// Every outline pixel must come out as exactly this value, opaque white, whatever colour the
// picture has beneath it.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Every pixel of `out` is the picture's, except the outline pixels of the box
// whose top-left corner is (left, top), which are white. Returns how many
// white pixels were expected inside the image.
int ExpectMarkerOnly(const velk::Bitmap& picture, const velk::Bitmap& out, long long left, long long top)
{
    // The output must have the picture's own size. The marker is drawn into a copy of the picture,
    // so nothing around it may grow or shrink.
    EXPECT_EQ(out.width, picture.width);
    EXPECT_EQ(out.height, picture.height);
    EXPECT_EQ(out.pixels.size(), picture.pixels.size());
    // When the buffers differ in length, the function returns before any pixel is compared. The
    // three checks above already report the mismatch.
    if (out.pixels.size() != picture.pixels.size()) return 0;
    int shown = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // These are offsets from the box's top-left corner. A marker at x = 213 has left =
            // 209, so it covers columns 209 to 216, and column 217 is excluded.
            const long long col = x - left;
            const long long row = y - top;
            const bool marker = col >= 0 && col < 8 && row >= 0 && row < 8 && kOutline[row][col] == '#';
            // The count takes in only outline pixels that fall inside the image. The whole box
            // gives 20, the number of '#' in kOutline.
            shown += marker ? 1 : 0;
            const std::uint32_t expected = marker ? kWhite : picture.Pixel(x, y);
            if (out.Pixel(x, y) != expected) {
                ADD_FAILURE() << "pixel " << x << "," << y << (marker ? " should be marker" : " should be picture");
                // It stops at the first wrong pixel, so one bad composition gives one failure
                // instead of thousands. The count returned is then partial.
                return shown;
            }
        }
    }
    return shown;
}

class ChartMarker : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The chart picture is built once for the whole suite and held through a heap-allocated
        // shared_ptr. Picture() lends a reference to it, and Shared() hands the same owned bitmap
        // to a canvas. Both are valid only between SetUpTestSuite and TearDownTestSuite.
        picture_ = new std::shared_ptr<const velk::Bitmap>(
            std::make_shared<const velk::Bitmap>(velk::BitmapOf(velk::MakeChartPicture())));
    }
    static void TearDownTestSuite() { delete picture_; }
    static const velk::Bitmap& Picture() { return **picture_; }
    static std::shared_ptr<const velk::Bitmap> Shared() { return *picture_; }

private:
    static std::shared_ptr<const velk::Bitmap>* picture_;
};
std::shared_ptr<const velk::Bitmap>* ChartMarker::picture_ = nullptr;

struct EdgeCase {
    const char* what;
    double hue, value;
    int x, y;
    int pixelsShown;
};
// The expected positions fit x = hue and y = (1 - value) * 328, each truncated toward zero. For
// value 0.7820136852394917, 0.21799 * 328 = 71.5, so y = 71. For value 1.0753, the product is
// -24.7, so y = -24. The picture is 360 x 328. A marker at y = 328 shows only rows 0 to 3 of its
// box, which is 5 pixels, and one at x = 359 shows columns 0 to 4, which is 12.
const EdgeCase kEdgeCases[] = {
    {"whole circle", 213.33333333333331, 0.7820136852394917, 213, 71, 20},
    {"lower right quarter in the top-left corner", 0.0, 1.0, 0, 0, 5},
    {"upper right quarter in the bottom-left corner", 0.0, 0.0, 0, 328, 5},
    {"left part, cut at the right edge", 359.9, 0.5, 359, 164, 12},
    {"nothing: wholly above the picture", 0.0, 1.075268817204301, 0, -24, 0},
};

TEST_F(ChartMarker, PositionTruncatesHueAndValue)
{
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.what);
        const velk::MarkerPosition at = velk::ChartMarkerPosition(c.hue, c.value, 328);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

TEST_F(ChartMarker, EdgeCasesDrawOnlyTheVisiblePartOfTheOutline)
{
    velk::Bitmap out;
    // The same `out` serves every case. Each composition must therefore also erase the previous
    // case's marker.
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.what);
        velk::ComposeChart(Picture(), c.hue, c.value, out);
        // The box's top-left corner lies 4 pixels left of and 4 pixels above the marker position.
        EXPECT_EQ(ExpectMarkerOnly(Picture(), out, c.x - 4, c.y - 4), c.pixelsShown);
    }
}

TEST_F(ChartMarker, RepeatedCompositionsShowOneMarkerAndReuseStorage)
{
    velk::Bitmap out;
    velk::ComposeChart(Picture(), 10.0, 0.5, out);
    // This is the buffer address after the first composition. Later compositions of a picture of
    // the same size must write into it rather than allocate.
    const std::uint32_t* storage = out.pixels.data();
    const double readings[][2] = {{213.33333333333331, 0.7820136852394917}, {100.0, 0.2}, {213.5, 0.78}, {359.9, 0.5}};
    for (const auto& r : readings) {
        SCOPED_TRACE(r[0]);
        velk::ComposeChart(Picture(), r[0], r[1], out);
        const velk::MarkerPosition at = velk::ChartMarkerPosition(r[0], r[1], 328);
        // The marker position is taken from ChartMarkerPosition itself, so the check covers which
        // pixels are drawn, not how the position is derived.
        ExpectMarkerOnly(Picture(), out, at.x - 4, at.y - 4);
        EXPECT_EQ(out.pixels.data(), storage);
    }
}

TEST_F(ChartMarker, ExtremeValuesNeverWriteOutsideTheImage)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case puts the box wholly off the image. For {-5.0, 2.0}, x = -5 puts the box at columns
    // -9 to -2, and y = (1 - 2) * 328 = -328. For {400.0, 0.5}, x lies beyond the width of 360.
    // The output must therefore equal the picture exactly.
    const double cases[][2] = {
        {1e300, -1e300}, {-1e300, 1e300}, {inf, -inf}, {-inf, inf},
        {2147483647.0, -6.6e6}, {-2147483648.0, 6.6e6}, {-5.0, 2.0}, {400.0, 0.5},
    };
    velk::Bitmap out;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1]);
        velk::ComposeChart(Picture(), c[0], c[1], out);
        EXPECT_EQ(out, Picture());
    }
    // NaN truncates to 0: a quarter in the top-left corner.
    velk::ComposeChart(Picture(), nan, nan, out);
    // This is the same 5-pixel quarter as the case with hue 0 and value 1.0.
    EXPECT_EQ(ExpectMarkerOnly(Picture(), out, -4, -4), 5);
}

// A canvas moved from marker to marker, edges and far-off places included,
// holds exactly what a fresh composition gives, without copying the picture.
TEST_F(ChartMarker, CanvasFollowsEveryMoveAsAFreshCompositionWould)
{
    velk::ChartCanvas canvas;
    const double moves[][2] = {{0.0, 0.0},   {213.3, 0.78}, {213.9, 0.781}, {359.9, 0.5}, {0.0, 1.0},
                               {1e300, 2.0}, {120.0, 0.5},  {121.0, 0.5},   {0.0, 1.075268817204301}};
    // The first Show gives the canvas its image, and each later Show is a move from the previous
    // marker.
    canvas.Show(Shared(), 10.0, 0.5);
    // Moves must keep drawing into this buffer. The canvas's pixel storage must never be
    // reallocated or replaced by a copy of the picture.
    const std::uint32_t* storage = canvas.Image().pixels.data();
    velk::Bitmap fresh;
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << m[0] << ", " << m[1]);
        canvas.Show(Shared(), m[0], m[1]);
        velk::ComposeChart(Picture(), m[0], m[1], fresh);
        // Equality with a fresh composition shows that the previous marker was removed. This
        // includes the moves to (1e300, 2.0) and to value 1.0753, which draw nothing.
        EXPECT_EQ(canvas.Image(), fresh);
        EXPECT_EQ(canvas.Image().pixels.data(), storage);
    }
}

// Another picture (a new registration) is taken whole, not patched.
TEST_F(ChartMarker, CanvasTakesAnotherPictureWhole)
{
    velk::ChartCanvas canvas;
    canvas.Show(Shared(), 100.0, 0.5);
    auto other = std::make_shared<velk::Bitmap>(Picture());
    // XOR with 0x00FFFFFF inverts the three low bytes of each pixel and keeps the top byte, so
    // every pixel differs from the shared picture. A canvas that patched only the old and new
    // boxes would keep old pixels everywhere else.
    for (std::uint32_t& p : other->pixels) p ^= 0x00FFFFFFu;
    canvas.Show(other, 100.0, 0.5);
    velk::Bitmap fresh;
    velk::ComposeChart(*other, 100.0, 0.5, fresh);
    EXPECT_EQ(canvas.Image(), fresh);
}

TEST_F(ChartMarker, DamageOfAMoveIsTheTwoBoxesInsideTheChart)
{
    using Rects = std::vector<velk::CRect>;
    const struct {
        velk::MarkerPosition from, to;
        Rects damage;
    } cases[] = {
        {{213, 71}, {213, 71}, {}},
        {{213, 71}, {100, 200}, {{209, 67, 217, 75}, {96, 196, 104, 204}}},
        {{213, 71}, {215, 72}, {{209, 67, 217, 75}, {211, 68, 219, 76}}},
        {{0, 0}, {359, 328}, {{0, 0, 4, 4}, {355, 324, 360, 328}}},
        {{0, -24}, {10, 10}, {{6, 6, 14, 14}}},
        {{2147483647, -2147483647 - 1}, {10, 10}, {{6, 6, 14, 14}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y);
        EXPECT_EQ(velk::ChartMarkerDamage(c.from, c.to, 360, 328), c.damage);
    }
}

TEST_F(ChartMarker, ComposedChartSavedForALook)
{
    velk::Bitmap out;
    velk::ComposeChart(Picture(), 213.33333333333331, 0.7820136852394917, out);
    // VELK_TEST_OUTPUT_DIR is a compile-time definition naming where the image is kept for
    // inspection.
    const std::string path = std::string(VELK_TEST_OUTPUT_DIR) + "/composed_chart.png";
    ASSERT_TRUE(velk::ImageOf(out).save(QString::fromStdString(path)));
    const QImage back(QString::fromStdString(path));
    // The reloaded PNG is converted to RGB32 before the comparison, since Qt may load a PNG into
    // another format.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), velk::ImageOf(out));
}

}  // namespace
