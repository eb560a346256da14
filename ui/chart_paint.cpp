// SPDX-License-Identifier: MIT
// The hue-value chart with its marker.

#include "ui/chart_marker.h"
#include "ui/sensor_dlg.h"

namespace velk {

namespace {

// The picture is made once and shared by the resource layer. The canvas keeps
// it with the marker drawn in, and moving the marker touches only its two
// boxes; the screen never gets a marker of its own to erase. One thread
// paints, so one canvas serves.
ChartCanvas& MarkerCanvas()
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
    ChartCanvas& canvas = MarkerCanvas();
    canvas.Show(LoadBitmap(IDB_CHART), m_hue, m_value);
    const CRect chart{m_chartLeft, m_chartTop, m_chartLeft + canvas.Image().width, m_chartTop + canvas.Image().height};
    for (const CRect& rect : dc.UpdateRects()) {
        CRect part;
        if (!part.IntersectRect(rect, chart)) continue;
        const int x = part.left;
        const int y = part.top;
        part.OffsetRect(-chart.left, -chart.top);
        dc.DrawBitmap(x, y, canvas.Image(), part);
    }
}

void CSensorDlg::RepaintOnlyTheMarkerOnChartInvalidation()
{
    // The damage covers the marker as the last paint drew it, as the last
    // invalidation asked for it (a paint may still be due), and as it is now.
    MarkerPosition asked = ChartMarkerPosition(m_hue, m_value, m_chartHeight);
    SetInvalidateFilter([this, asked](const CRect& rect) mutable -> std::vector<CRect> {
        const CRect chart = ChartRect();
        const Bitmap& shown = MarkerCanvas().Image();
        if (rect != chart || shown.width != m_chartWidth || shown.height != m_chartHeight) return {rect};
        const MarkerPosition now = ChartMarkerPosition(m_hue, m_value, m_chartHeight);
        std::vector<CRect> damage = ChartMarkerDamage(asked, now, m_chartWidth, m_chartHeight);
        for (const CRect& r : ChartMarkerDamage(MarkerCanvas().Marker(), now, m_chartWidth, m_chartHeight))
            damage.push_back(r);
        asked = now;
        for (CRect& r : damage) r.OffsetRect(chart.left, chart.top);
        return damage;
    });
}

}  // namespace velk
