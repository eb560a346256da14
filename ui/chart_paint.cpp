// SPDX-License-Identifier: MIT
// The hue-value chart with its marker.

#include <QImage>
#include <QPainter>
#include <QRegion>

#include "ui/chart_marker.h"
#include "ui/sensor_dlg.h"

namespace velk {

namespace {

// The picture is made once and shared by the resource layer. The canvas keeps
// it with the marker drawn in, and moving the marker touches only its two
// boxes; the screen never gets a marker of its own to erase. One thread
// paints, so one canvas serves.
ChartCanvas& Canvas()
{
    static ChartCanvas canvas;
    return canvas;
}

}  // namespace

void CSensorDlg::OnPaint()
{
    // No minimised branch: X11 and Wayland show a minimised window themselves,
    // by the icon given to SetIcon; the program never draws it.
    CPaintDC dc(this);

    // Only the part of the chart that this paint covers is copied to the window.
    ChartCanvas& canvas = Canvas();
    canvas.Show(LoadBitmap(IDB_CHART), m_hue, m_value);
    const QRect chart(m_chartLeft, m_chartTop, canvas.Image().width(), canvas.Image().height());
    for (const QRect& part : dc.UpdateRegion() & chart)
        dc.Painter().drawImage(part.topLeft(), canvas.Image(), part.translated(-chart.topLeft()));
}

void CSensorDlg::RepaintOnlyTheMarkerOnChartInvalidation()
{
    // The damage covers the marker as the last paint drew it, as the last
    // invalidation asked for it (a paint may still be due), and as it is now.
    MarkerPosition asked = ChartMarkerPosition(m_hue, m_value, m_chartHeight);
    SetInvalidateFilter([this, asked](const QRect& rect) mutable -> QRegion {
        const QRect chart(m_chartLeft, m_chartTop, m_chartWidth, m_chartHeight);
        if (rect != chart || Canvas().Image().size() != chart.size()) return rect;
        const MarkerPosition now = ChartMarkerPosition(m_hue, m_value, m_chartHeight);
        QRegion damage = ChartMarkerDamage(asked, now, chart.size());
        damage += ChartMarkerDamage(Canvas().Marker(), now, chart.size());
        asked = now;
        return damage.translated(chart.topLeft());
    });
}

}  // namespace velk
