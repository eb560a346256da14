// SPDX-License-Identifier: MIT
#include "ui/chromaticity_diagram.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "colour/cie1931.h"

namespace velk {

namespace {

// Planckian temperatures marked on the locus.
constexpr double kMarkedKelvin[] = {2000.0, 3000.0, 4000.0, 6500.0, 10000.0};
// Wavelengths named beside the spectral locus.
constexpr int kNamedNm[] = {460, 480, 500, 520, 540, 560, 580, 600, 620, 700};

}  // namespace

QRect ChromaticityDiagram::Plot() const
{
    const int w = std::max(1, size_.width() - kLeftMargin - kRightMargin);
    const int h = std::max(1, size_.height() - kTopMargin - kBottomMargin);
    const double unit = std::min(w / kMaxX, h / kMaxY);
    return {kLeftMargin, kTopMargin, std::max(1, static_cast<int>(unit * kMaxX)),
            std::max(1, static_cast<int>(unit * kMaxY))};
}

QPointF ChromaticityDiagram::At(const Chromaticity& xy) const
{
    const QRect plot = Plot();
    const double unit = plot.width() / kMaxX;
    return {plot.left() + xy.x * unit, plot.top() + plot.height() - xy.y * unit};
}

QImage ChromaticityDiagram::Render(const std::optional<Chromaticity>& point) const
{
    QImage image = Background();
    if (point && std::isfinite(point->x) && std::isfinite(point->y)) {
        QPainter p(&image);
        const QPointF at = At(*point);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(PointColour());
        p.drawEllipse(at, 5.0, 5.0);
        p.setPen(QPen(PointColour(), 1));
        p.drawLine(at + QPointF(-2, 0), at + QPointF(2, 0));
        p.drawLine(at + QPointF(0, -2), at + QPointF(0, 2));
    }
    return image;
}

const QImage& ChromaticityDiagram::Background() const
{
    if (background_.size() == size_) return background_;
    QImage image(size_, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const QRect plot = Plot();
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);

    // Grid and axes every 0.1.
    for (int i = 0; i <= 9; ++i) {
        const double v = i / 10.0;
        p.setPen(QColor(225, 225, 225));
        if (v <= kMaxX) {
            const int x = static_cast<int>(std::lround(At({v, 0.0}).x()));
            p.drawLine(x, plot.top(), x, plot.top() + plot.height());
            p.setPen(QColor(90, 90, 90));
            p.drawText(QRect(x - 15, plot.top() + plot.height() + 2, 30, 12), Qt::AlignCenter,
                       QString::number(v, 'f', 1));
        }
        p.setPen(QColor(225, 225, 225));
        const int y = static_cast<int>(std::lround(At({0.0, v}).y()));
        p.drawLine(plot.left(), y, plot.left() + plot.width(), y);
        p.setPen(QColor(90, 90, 90));
        p.drawText(QRect(0, y - 6, kLeftMargin - 4, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', 1));
    }
    p.setPen(QColor(90, 90, 90));
    p.drawRect(plot.adjusted(0, 0, 0, 0));
    p.drawText(QRect(plot.left(), plot.top() + plot.height() + 14, plot.width(), 12), Qt::AlignCenter,
               QStringLiteral("x"));
    p.drawText(QRect(2, plot.top(), 12, 12), Qt::AlignCenter, QStringLiteral("y"));

    // The spectral locus, closed by the line of purples.
    QPolygonF locus;
    for (std::size_t i = 0; i < kCmfCount; ++i) locus << At(SpectralLocus(i));
    p.setPen(QPen(SpectralColour(), 2));
    p.drawPolygon(locus);
    const QPointF white = At({1.0 / 3.0, 1.0 / 3.0});
    p.setPen(QColor(90, 90, 90));
    for (int nm : kNamedNm) {
        const QPointF at = At(SpectralLocus(static_cast<std::size_t>((nm - kCmfFirstNm) / kCmfStepNm)));
        // Outward from the white, clear of the line.
        QPointF out = at - white;
        out /= std::max(1.0, std::hypot(out.x(), out.y()));
        const QPointF c = at + out * 16.0;
        p.drawText(QRectF(c.x() - 14, c.y() - 6, 28, 12), Qt::AlignCenter, QString::number(nm));
    }

    // The Planckian locus from 1,000 K to 100,000 K, even in reciprocal
    // temperature as the isotemperature lines are.
    QPolygonF planck;
    for (double mired = 1000.0; mired >= 10.0; mired -= 5.0)
        if (const auto xy = PlanckianChromaticity(1e6 / mired)) planck << At(*xy);
    p.setPen(QPen(PlanckianColour(), 2));
    p.drawPolyline(planck);
    for (double kelvin : kMarkedKelvin) {
        const QPointF at = At(*PlanckianChromaticity(kelvin));
        p.drawLine(at + QPointF(-3, -5), at + QPointF(3, 5));
        p.drawText(QRectF(at.x() - 10, at.y() + 5, 40, 12), Qt::AlignLeft,
                   kelvin >= 10000.0 ? QStringLiteral("%1万K").arg(kelvin / 10000.0) : QStringLiteral("%1K").arg(kelvin));
    }

    p.end();
    background_ = image;
    return background_;
}

}  // namespace velk
