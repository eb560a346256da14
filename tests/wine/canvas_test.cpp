// SPDX-License-Identifier: MIT
// Drawing on a surface, checked by its pixels; the same cases on either
// system, so that both implementations draw what the interface says: lines
// with both ends, an opaque and a translucent fill, the clip, text inside its
// box, an ellipse with its outline and fill, pixels the program writes itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/canvas.h"

namespace velk {
namespace {

constexpr std::uint32_t kWhite = RgbPixel(255, 255, 255);
constexpr std::uint32_t kInk = RgbPixel(0, 0, 0);
constexpr std::uint32_t kRed = RgbPixel(200, 0, 0);
constexpr std::uint32_t kGreen = RgbPixel(0, 128, 0);
constexpr std::uint32_t kBlue = RgbPixel(0, 0, 255);

int Grey(std::uint32_t p) { return static_cast<int>(((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3); }

// Pixels in `box` (clipped to the picture) that `is` picks.
template <typename Is>
int Count(const Bitmap& image, const CRect& box, Is is)
{
    int n = 0;
    for (int y = std::max(0, box.top); y < std::min(image.height, box.bottom); ++y)
        for (int x = std::max(0, box.left); x < std::min(image.width, box.right); ++x) n += is(image.Pixel(x, y));
    return n;
}

int CountOf(const Bitmap& image, const CRect& box, std::uint32_t colour)
{
    return Count(image, box, [colour](std::uint32_t p) { return p == colour; });
}

// Dark pixels, as text's are.
int Ink(const Bitmap& image, const CRect& box)
{
    return Count(image, box, [](std::uint32_t p) { return Grey(p) < 128; });
}

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface_.Resize(96, 64);
        Canvas canvas(surface_);
        canvas.FillRect(CRect{0, 0, 96, 64}, kWhite);
    }
    Bitmap Picture() const { return surface_.ToBitmap(); }

    Surface surface_;
};

TEST_F(CanvasTest, LinesHaveBothEndsAndADashedOneHasGaps)
{
    {
        Canvas canvas(surface_);
        canvas.SetPen(kRed);
        canvas.DrawLine(5, 10, 40, 10);
        canvas.DrawLine(50, 5, 50, 30);
        canvas.SetPen(kBlue, 1, PenStyle::Dash);
        canvas.DrawLine(5, 20, 45, 20);
    }
    const Bitmap p = Picture();
    EXPECT_EQ(CountOf(p, CRect{5, 10, 41, 11}, kRed), 36);  // x 5 to 40, both ends
    EXPECT_EQ(CountOf(p, CRect{50, 5, 51, 31}, kRed), 26);
    EXPECT_EQ(CountOf(p, CRect{0, 0, 96, 64}, kRed), 36 + 26) << "a pixel off the lines";
    const int dashed = CountOf(p, CRect{5, 20, 46, 21}, kBlue);
    EXPECT_GT(dashed, 41 / 3);
    EXPECT_LT(dashed, 41 - 4) << "no gaps";
    EXPECT_EQ(CountOf(p, CRect{0, 0, 96, 64}, kBlue), dashed) << "a pixel off the line";
}

TEST_F(CanvasTest, FillsOpaqueAndTranslucentStayInsideTheirRectangles)
{
    {
        Canvas canvas(surface_);
        canvas.FillRect(CRect{10, 10, 30, 30}, kRed);
        // A quarter of blue over the red's right half and the white beside it.
        canvas.FillRect(CRect{20, 10, 40, 30}, 0x40000000u | (kBlue & 0xFFFFFF));
    }
    const Bitmap p = Picture();
    EXPECT_EQ(CountOf(p, CRect{10, 10, 20, 30}, kRed), 200);
    const std::uint32_t overRed = p.Pixel(25, 20);
    const std::uint32_t overWhite = p.Pixel(35, 20);
    EXPECT_EQ(CountOf(p, CRect{20, 10, 30, 30}, overRed), 200) << "not even";
    EXPECT_EQ(CountOf(p, CRect{30, 10, 40, 30}, overWhite), 200) << "not even";
    // 64/255 of the blue: red 200 * 191/255 = 150, blue 64; white's red 191.
    EXPECT_NEAR(static_cast<int>(overRed >> 16 & 0xFF), 150, 2);
    EXPECT_NEAR(static_cast<int>(overRed & 0xFF), 64, 2);
    EXPECT_NEAR(static_cast<int>(overWhite >> 16 & 0xFF), 191, 2);
    EXPECT_EQ(overWhite & 0xFF, 0xFFu);
    // Nothing around them.
    EXPECT_EQ(CountOf(p, CRect{0, 0, 96, 64}, kWhite), 96 * 64 - 600);
}

TEST_F(CanvasTest, NothingIsDrawnOutsideTheClipUntilItIsLifted)
{
    {
        Canvas canvas(surface_);
        canvas.SetClip(CRect{30, 0, 40, 64});
        canvas.SetPen(kGreen);
        canvas.DrawLine(0, 10, 95, 10);
        canvas.FillRect(CRect{0, 20, 96, 30}, kGreen);
        canvas.NoClip();
        canvas.DrawLine(0, 40, 95, 40);
    }
    const Bitmap p = Picture();
    EXPECT_EQ(CountOf(p, CRect{0, 10, 96, 11}, kGreen), 10);
    EXPECT_EQ(CountOf(p, CRect{30, 10, 40, 11}, kGreen), 10);
    EXPECT_EQ(CountOf(p, CRect{0, 20, 96, 30}, kGreen), 100);
    EXPECT_EQ(CountOf(p, CRect{30, 20, 40, 30}, kGreen), 100);
    EXPECT_EQ(CountOf(p, CRect{0, 40, 96, 41}, kGreen), 96);
}

TEST_F(CanvasTest, TextLiesInItsBoxWhereItsAlignmentPutsIt)
{
    const CRect box{8, 8, 88, 28};
    int width = 0;
    int height = 0;
    {
        Canvas canvas(surface_);
        canvas.SetFont(12);
        canvas.SetTextColour(kInk);
        canvas.SetPen(kRed);  // the text has its own colour
        width = canvas.TextWidth("HH");
        height = canvas.TextHeight();
        canvas.DrawText("HH", box, DT_RIGHT | DT_VCENTER);
        // Far too long for its box: cut off at its edges.
        canvas.DrawText("HHHHHHHHHHHHHHHHHHHH", CRect{20, 40, 50, 56}, DT_LEFT | DT_VCENTER);
    }
    EXPECT_GT(width, 8);
    EXPECT_LT(width, 40);
    EXPECT_GE(height, 12);
    EXPECT_LT(height, 24);
    const Bitmap p = Picture();
    EXPECT_GT(Ink(p, CRect{box.right - width, box.top, box.right, box.bottom}), 10);
    EXPECT_EQ(Ink(p, CRect{0, 0, box.right - width - 2, 36}) + Ink(p, CRect{box.right, 0, 96, 36}), 0)
        << "not at the right";
    // Its ink's rows about the box's middle.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < 36; ++y)
        if (Ink(p, CRect{0, y, 96, y + 1}) > 0) {
            if (top < 0) top = y;
            bottom = y;
        }
    EXPECT_GE(top, box.top);
    EXPECT_LT(bottom, box.bottom);
    EXPECT_NEAR((top + bottom + 1) / 2.0, (box.top + box.bottom) / 2.0, 3.0) << "not centred";
    EXPECT_EQ(CountOf(p, CRect{0, 0, 96, 64}, kRed), 0);
    EXPECT_GT(Ink(p, CRect{20, 40, 50, 56}), 30);
    EXPECT_EQ(Ink(p, CRect{0, 36, 20, 64}) + Ink(p, CRect{50, 36, 96, 64}), 0) << "drawn beyond its box";
}

TEST_F(CanvasTest, AnEllipseHasItsOutlineThroughItsExtremesAndItsFillInside)
{
    {
        Canvas canvas(surface_);
        canvas.SetPen(kInk);
        canvas.SetBrush(kGreen);
        canvas.DrawEllipse(PointF{48.0, 32.0}, 10.0, 6.0);
    }
    const Bitmap p = Picture();
    const auto notWhite = [](std::uint32_t c) { return c != kWhite; };
    // Across the middle row and down the middle column: white, the outline
    // at the extreme (give or take a pixel), the fill, the outline, white.
    const struct {
        int x, y, dx, dy, first, last;
    } cuts[] = {{0, 32, 1, 0, 38, 58}, {48, 0, 0, 1, 26, 38}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.dx != 0 ? "across" : "down");
        int first = -1;
        int last = -1;
        for (int i = 0; i < (cut.dx != 0 ? 96 : 64); ++i)
            if (notWhite(p.Pixel(cut.x + i * cut.dx, cut.y + i * cut.dy))) {
                if (first < 0) first = i;
                last = i;
            }
        EXPECT_NEAR(first, cut.first, 1);
        EXPECT_NEAR(last, cut.last, 1);
        EXPECT_EQ(p.Pixel(cut.x + first * cut.dx, cut.y + first * cut.dy), kInk);
        EXPECT_EQ(p.Pixel(cut.x + last * cut.dx, cut.y + last * cut.dy), kInk);
        for (int i = first + 2; i <= last - 2; ++i)
            EXPECT_EQ(p.Pixel(cut.x + i * cut.dx, cut.y + i * cut.dy), kGreen) << i;
    }
    // Nothing outside its box.
    EXPECT_EQ(Count(p, CRect{0, 0, 96, 64}, notWhite), Count(p, CRect{37, 25, 60, 40}, notWhite));
}

TEST_F(CanvasTest, ARectangleIsOutlinedOnItsEdgePixelsAndThePixelsAreTheProgramsBetweenDrawings)
{
    surface_.Row(50)[60] = kBlue;  // written by the program, drawn over and around
    {
        Canvas canvas(surface_);
        canvas.SetPen(kRed);
        canvas.DrawRect(CRect{56, 46, 66, 54});
        canvas.DrawPoint(90, 60);
    }
    surface_.Row(62)[2] = kGreen;
    const Bitmap p = Picture();
    EXPECT_EQ(CountOf(p, CRect{56, 46, 66, 54}, kRed), 2 * 10 + 2 * 6);
    EXPECT_EQ(CountOf(p, CRect{0, 0, 96, 64}, kRed), 2 * 10 + 2 * 6 + 1);
    EXPECT_EQ(p.Pixel(56, 46), kRed);
    EXPECT_EQ(p.Pixel(65, 53), kRed);
    EXPECT_EQ(p.Pixel(60, 50), kBlue) << "no brush: the inside stays";
    EXPECT_EQ(p.Pixel(90, 60), kRed);
    EXPECT_EQ(p.Pixel(2, 62), kGreen);
    EXPECT_EQ(surface_.Width(), 96);
    EXPECT_EQ(p.width, 96);
    EXPECT_EQ(p.height, 64);
    // Another size: black, the old picture gone.
    surface_.Resize(20, 10);
    EXPECT_EQ(CountOf(surface_.ToBitmap(), CRect{0, 0, 20, 10}, RgbPixel(0, 0, 0)), 200);
}

}  // namespace
}  // namespace velk
