// SPDX-License-Identifier: MIT
#include "ui/chromaticity_diagram.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "colour/cie1931.h"

namespace velk {

namespace {

// Planckian temperatures marked on the locus.
constexpr double kMarkedKelvin[] = {2000.0, 3000.0, 4000.0, 6500.0, 10000.0};
// Wavelengths named beside the spectral locus.
constexpr int kNamedNm[] = {460, 480, 500, 520, 540, 560, 580, 600, 620, 700};

// The grid's light grey is drawn first, so every later line, label and the point lies over it; the
// axis grey also colours the frame and the tick labels.
constexpr std::uint32_t kGridColour = RgbPixel(225, 225, 225);
constexpr std::uint32_t kAxisColour = RgbPixel(90, 90, 90);

// The shortest text of a number: "6500", "1".
std::string Shortest(double v)
{
    // std::to_chars with no format or precision writes the shortest text that reads back as the
    // same double; if it fails, the empty string is returned and the label loses its number.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace

CRect ChromaticityDiagram::Plot() const
{
    // Each side is held to at least one pixel, so a tiny or zero size still gives a non-empty plot
    // and a positive unit.
    const int w = std::max(1, width_ - kLeftMargin - kRightMargin);
    const int h = std::max(1, height_ - kTopMargin - kBottomMargin);
    // Pixels per chromaticity unit, the smaller of the two fits so that x and y share one scale.
    // At the default 360×400: w = 316 and h = 362, giving 395 and 402.2, so unit = 395, and the
    // plot is {34, 10, 350, 365}. Spare space stays to the right or below.
    const double unit = std::min(w / kMaxX, h / kMaxY);
    return {kLeftMargin, kTopMargin, kLeftMargin + std::max(1, static_cast<int>(unit * kMaxX)),
            kTopMargin + std::max(1, static_cast<int>(unit * kMaxY))};
}

PointF ChromaticityDiagram::At(const Chromaticity& xy) const
{
    const CRect plot = Plot();
    // The unit is recomputed from the truncated plot width rather than kept from Plot, so every
    // point agrees with the plot's own edges: 316 / 0.8 = 395.
    const double unit = plot.Width() / kMaxX;
    // Chromaticity y grows upward and pixel rows grow downward, so y is measured up from
    // plot.bottom. At the default size, (1/3, 1/3) lands at about (165.7, 233.3).
    return {plot.left + xy.x * unit, plot.bottom - xy.y * unit};
}

const Surface& ChromaticityDiagram::Render(const std::optional<Chromaticity>& point) const
{
    const Surface& background = Background();
    picture_.Resize(background.Width(), background.Height());
    // A null surface has nothing to copy into; the caller gets it as it is.
    if (picture_.IsNull()) return picture_;
    // The copy assumes that both surfaces' rows lie one after another from Row(0), with width ×
    // height pixels and no padding.
    std::memcpy(picture_.Row(0), background.Row(0),
                sizeof(std::uint32_t) * static_cast<std::size_t>(background.Width()) *
                    static_cast<std::size_t>(background.Height()));
    // NaN or infinite coordinates draw no point, leaving the plain background.
    if (point && std::isfinite(point->x) && std::isfinite(point->y)) {
        Canvas canvas(picture_);
        const PointF at = At(*point);
        canvas.SetPen(RgbPixel(0, 0, 0), 1);
        canvas.SetBrush(PointColour());
        canvas.DrawEllipse(at, 5.0, 5.0);
        canvas.SetPen(PointColour(), 1);
        canvas.DrawLine(PointF{at.x - 2, at.y}, PointF{at.x + 2, at.y});
        canvas.DrawLine(PointF{at.x, at.y - 2}, PointF{at.x, at.y + 2});
    }
    return picture_;
}

const Surface& ChromaticityDiagram::Background() const
{
    // The background is reused while its size matches; any change of size through Resize rebuilds
    // it on the next Render.
    if (!background_.IsNull() && background_.Width() == width_ && background_.Height() == height_)
        return background_;
    background_.Resize(width_, height_);
    if (background_.IsNull()) return background_;
    Canvas canvas(background_);
    canvas.FillRect(CRect{0, 0, width_, height_}, RgbPixel(255, 255, 255));
    const CRect plot = Plot();
    canvas.SetFont(10);
    canvas.SetTextColour(kAxisColour);

    // Grid and axes every 0.1.
    for (int i = 0; i <= 9; ++i) {
        const double v = i / 10.0;
        const std::string tenths = "0." + std::to_string(i);
        canvas.SetPen(kGridColour);
        if (v <= kMaxX) {
            const int x = static_cast<int>(std::lround(At({v, 0.0}).x));
            canvas.DrawLine(x, plot.top, x, plot.bottom);
            canvas.DrawText(tenths, CRect{x - 15, plot.bottom + 2, x + 15, plot.bottom + 14},
                            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        const int y = static_cast<int>(std::lround(At({0.0, v}).y));
        canvas.DrawLine(plot.left, y, plot.right, y);
        canvas.DrawText(tenths, CRect{0, y - 6, kLeftMargin - 4, y + 6}, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    canvas.SetPen(kAxisColour);
    // The 0.8 and 0.0 grid lines fall on plot.right and plot.bottom (column 350 and row 365 at the
    // default size); the +1 carries the frame out to that column and row.
    canvas.DrawRect(CRect{plot.left, plot.top, plot.right + 1, plot.bottom + 1});
    canvas.DrawText("x", CRect{plot.left, plot.bottom + 14, plot.right, plot.bottom + 26},
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    canvas.DrawText("y", CRect{2, plot.top, 14, plot.top + 12}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    // The spectral locus, closed by the line of purples.
    std::vector<PointF> locus;
    locus.reserve(kCmfCount);
    // One vertex per colour-matching table entry, in table order; the polygon's closing edge joins
    // the last entry back to the first.
    for (std::size_t i = 0; i < kCmfCount; ++i) locus.push_back(At(SpectralLocus(i)));
    canvas.SetPen(SpectralColour(), 2);
    canvas.DrawPolygon(locus);
    // Labels are pushed away from equal-energy white, which lies inside the locus.
    const PointF white = At({1.0 / 3.0, 1.0 / 3.0});
    canvas.SetPen(kAxisColour);
    for (int nm : kNamedNm) {
        // Integer division maps a wavelength to its table entry, so each named wavelength must lie
        // within the table and on its step.
        const PointF at = At(SpectralLocus(static_cast<std::size_t>((nm - kCmfFirstNm) / kCmfStepNm)));
        // Outward from the white, clear of the line.
        PointF out{at.x - white.x, at.y - white.y};
        // The floor of one avoids dividing by zero should a locus point coincide with the white.
        const double length = std::max(1.0, std::hypot(out.x, out.y));
        out = {out.x / length, out.y / length};
        const PointF c{at.x + out.x * 16.0, at.y + out.y * 16.0};
        // RectF takes a left, a top, a width and a height, so this is a 28×12 box centred 16 px
        // out from the locus.
        canvas.DrawText(std::to_string(nm), RectF{c.x - 14, c.y - 6, 28, 12}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

    // The Planckian locus from 1,000 K to 100,000 K, even in reciprocal
    // temperature as the isotemperature lines are.
    std::vector<PointF> planck;
    // Stepping 5 mired from 1000 to 10 covers 1,000 K to 100,000 K in 199 exact steps.
    // Temperatures without a chromaticity are skipped, and the polyline joins their neighbours.
    for (double mired = 1000.0; mired >= 10.0; mired -= 5.0)
        if (const auto xy = PlanckianChromaticity(1e6 / mired)) planck.push_back(At(*xy));
    canvas.SetPen(PlanckianColour(), 2);
    canvas.DrawPolyline(planck);
    canvas.SetTextColour(PlanckianColour());
    for (double kelvin : kMarkedKelvin) {
        // The optional is dereferenced unchecked, so each marked temperature must lie where
        // PlanckianChromaticity gives a value.
        const PointF at = At(*PlanckianChromaticity(kelvin));
        canvas.DrawLine(PointF{at.x - 3, at.y - 5}, PointF{at.x + 3, at.y + 5});
        // 10000 K becomes "1万K", reading 万 as ten thousand; 6500 K stays "6500K".
        canvas.DrawText(kelvin >= 10000.0 ? Shortest(kelvin / 10000.0) + "万K" : Shortest(kelvin) + "K",
                        RectF{at.x - 10, at.y + 5, 40, 12}, DT_LEFT | DT_TOP | DT_SINGLELINE);
    }
    return background_;
}

}  // namespace velk
