// SPDX-License-Identifier: MIT
// The CIE 1931 xy chromaticity diagram as a picture: the spectral locus and
// its line of purples, the Planckian locus with a few temperatures marked,
// and the chromaticity of the current reading. On the window layer's
// surfaces, no toolkit.
#pragma once

#include <cstdint>
#include <optional>

#include "colour/colorimetry.h"
#include "platform/canvas.h"
#include "platform/rect.h"

namespace velk {

class ChromaticityDiagram {
public:
    static constexpr int kLeftMargin = 34;
    static constexpr int kRightMargin = 10;
    static constexpr int kTopMargin = 10;
    static constexpr int kBottomMargin = 28;
    // The span of the axes: x from 0 to 0.8, y from 0 to 0.9.
    static constexpr double kMaxX = 0.8;
    static constexpr double kMaxY = 0.9;

    // Drawn without antialiasing, so that each line has its own colour on
    // every pixel it covers.
    static constexpr std::uint32_t SpectralColour() { return RgbPixel(40, 40, 40); }
    static constexpr std::uint32_t PlanckianColour() { return RgbPixel(200, 110, 0); }
    static constexpr std::uint32_t PointColour() { return RgbPixel(220, 0, 0); }

    void Resize(int width, int height)
    {
        width_ = width;
        height_ = height;
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Where the axes' square units are: the largest area of the picture with
    // one scale for x and y.
    CRect Plot() const;
    PointF At(const Chromaticity& xy) const;

    // The picture with the point: valid until the next Render or Resize.
    const Surface& Render(const std::optional<Chromaticity>& point) const;

private:
    // Everything but the point: the loci cost thousands of exp() and the
    // labels a text layout each, so they are drawn once per size, not at
    // every reading's paint.
    const Surface& Background() const;

    int width_ = 360;
    int height_ = 400;
    mutable Surface background_;
    mutable Surface picture_;
};

}  // namespace velk
