// SPDX-License-Identifier: MIT
// The reading pipeline's window end: a reading, made into a record by the
// board session, to the window's texts, bars and chart.
#include <cstdio>

#include "colour/hsv.h"
#include "ui/sensor_dlg.h"

namespace velk {

namespace {

// "%d" into a stack buffer: a reading costs no heap of its own.
void SetNumber(CDialog& dlg, int id, int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    dlg.SetDlgItemText(id, text);
}

// A bar takes its position as a signed number in wParam, as the window system's does.
void SetBarPosition(CProgressCtrl& bar, int position)
{
    bar.SendMessage(PBM_SETPOS, static_cast<WPARAM>(static_cast<LPARAM>(position)));
}

}  // namespace

// A line with fewer than four levels carries no reading: the session tells
// nobody, and the received-data text (set by the poll) is all it changes.
void CSensorDlg::HandleDataLine(const char* line) { m_session.AcceptReadingLine(line); }

void CSensorDlg::ShowReading(const ReadingRecord& reading)
{
    const int red = reading.red;
    const int green = reading.green;
    const int blue = reading.blueGained;
    const int clear = reading.clear;

    SetNumber(*this, IDC_LEVEL_RED, red);
    SetNumber(*this, IDC_LEVEL_GREEN, green);
    SetNumber(*this, IDC_LEVEL_BLUE, blue);
    SetNumber(*this, IDC_LEVEL_CLEAR, clear);

    m_hue = reading.hsv.hue;
    m_saturation = reading.hsv.saturation;
    m_value = reading.hsv.value;

    SetNumber(*this, IDC_HUE, reading.display.hue);
    SetNumber(*this, IDC_SATURATION, reading.display.saturation);
    SetNumber(*this, IDC_VALUE, reading.display.value);

    SetBarPosition(m_barRed, red);
    SetBarPosition(m_barGreen, green);
    SetBarPosition(m_barBlue, blue);
    SetBarPosition(m_barClear, clear);

    // The chart repaints with the new marker after the tick. The whole chart
    // is asked for; the window narrows that to the marker's old and new boxes
    // (ui/chart_paint.cpp). The paint covers whatever it is given, so nothing
    // needs erasing first.
    const CRect chart{m_chartLeft, m_chartTop, m_chartLeft + m_chartWidth, m_chartTop + m_chartHeight};
    InvalidateRect(&chart, FALSE);
}

void CSensorDlg::RgbToHsv(int red, int green, int blue, double* hue, double* saturation, double* value)
{
    velk::RgbToHsv(red, green, blue, hue, saturation, value);
}

}  // namespace velk
