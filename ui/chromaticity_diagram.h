// SPDX-License-Identifier: MIT
// The CIE 1931 xy chromaticity diagram as a picture: the spectral locus and
// its line of purples, the Planckian locus with a few temperatures marked,
// and the chromaticity of the current reading. QtGui only, no widgets.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <optional>

#include "colour/colorimetry.h"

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
    static QColor SpectralColour() { return {40, 40, 40}; }
    static QColor PlanckianColour() { return {200, 110, 0}; }
    static QColor PointColour() { return {220, 0, 0}; }

    void Resize(QSize size) { size_ = size; }
    QSize Size() const { return size_; }
    // Where the axes' square units are: the largest area of the picture with
    // one scale for x and y.
    QRect Plot() const;
    QPointF At(const Chromaticity& xy) const;

    QImage Render(const std::optional<Chromaticity>& point) const;

private:
    // Everything but the point: the loci cost thousands of exp() and the
    // labels a text layout each, so they are drawn once per size, not at
    // every reading's paint.
    const QImage& Background() const;

    QSize size_{360, 400};
    mutable QImage background_;
};

}  // namespace velk
