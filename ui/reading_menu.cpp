// SPDX-License-Identifier: MIT
// The readings out of the window, from the system menu: recording every
// reading to a CSV file, copying the last one, saving the hue-value chart as
// a picture, the level history window, the colorimetry window and the
// calibration window. Every reading passes through OnReadingKept (the
// session's observer, ui/sensor_dlg.cpp), which calibrates it while a
// calibration is loaded, keeps it in the history and hands it on.
#include <QApplication>
#include <QClipboard>
#include <QTimer>

#include "platform/file_dialog.h"
#include "settings/profile.h"
#include "sensor/record_csv.h"
#include "ui/calibration_window.h"
#include "ui/chart_marker.h"
#include "ui/colour_window.h"
#include "ui/history_window.h"
#include "ui/sensor_dlg.h"

namespace velk {

namespace {

struct Entry {
    UINT id;
    const char* text;
};
const Entry kEntries[] = {
    {IDM_RECORD_START, "記録開始(&R)..."},
    {IDM_RECORD_STOP, "記録停止(&S)"},
    {IDM_COPY_READING, "測定値をｺﾋﾟｰ(&Y)"},
    {IDM_SAVE_CHART, "ﾁｬｰﾄを保存(&H)..."},
    {IDM_LEVEL_HISTORY, "ﾚﾍﾞﾙ履歴(&L)..."},
    {IDM_COLORIMETRY, "測色(&M)..."},
    {IDM_CALIBRATION, "校正(&K)..."},
};

}  // namespace

void CSensorDlg::AddReadingEntries(CMenu* pSysMenu)
{
    pSysMenu->AppendMenu(MF_SEPARATOR);
    for (const Entry& e : kEntries) pSysMenu->AppendMenu(MF_STRING, e.id, e.text);
}

CHistoryWindow* CSensorDlg::HistoryWindow() const { return m_historyWindow.data(); }

CColourWindow* CSensorDlg::ColourWindow() const { return m_colourWindow.data(); }

CCalibrationWindow* CSensorDlg::CalibrationWindow() const { return m_calibrationWindow.data(); }

bool CSensorDlg::OnReadingCommand(UINT nID)
{
    switch (nID) {
    case IDM_RECORD_START: OnRecordStart(); return true;
    case IDM_RECORD_STOP: OnRecordStop(); return true;
    case IDM_COPY_READING: OnCopyReading(); return true;
    case IDM_SAVE_CHART: OnSaveChart(); return true;
    case IDM_LEVEL_HISTORY: OnLevelHistory(); return true;
    case IDM_COLORIMETRY: OnColorimetry(); return true;
    case IDM_CALIBRATION: OnCalibration(); return true;
    default: return false;
    }
}

void CSensorDlg::OnReadingKept(const ReadingRecord& received)
{
    if (m_calibrationWindow) m_calibrationWindow->OnReading(received);
    const ReadingRecord record = m_colourWindow ? m_colourWindow->Calibrate(received, m_session.Conditions()) : received;
    m_history.Append(record);
    if (m_record.IsOpen()) {
        const std::string path = m_record.Path();
        std::string reason;
        if (!m_record.Write(record, &reason)) {
            if (CMenu* menu = GetSystemMenu(FALSE)) menu->CheckMenuItem(IDM_RECORD_START, MF_BYCOMMAND | MF_UNCHECKED);
            // After this tick, so that the reading is shown before the box's
            // own loop polls on.
            const std::string text = "ﾌｧｲﾙ " + path + " に書き込めません。記録を停止しました。\n" + reason;
            QTimer::singleShot(0, m_hWnd, [text] { AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION); });
        }
    }
    if (m_historyWindow) m_historyWindow->OnReading(record);
    if (m_colourWindow) {
        const std::optional<Reference>* reference = m_historyWindow ? &m_historyWindow->CurrentReference() : nullptr;
        m_colourWindow->OnReading(record, reference != nullptr && *reference ? &**reference : nullptr);
    }
}

void CSensorDlg::OnRecordStart()
{
    FileDialogRequest request;
    request.owner = m_hWnd;
    request.save = true;
    request.confirmOverwrite = false;  // records are appended
    request.caption = "記録開始";
    request.filter = "CSV (*.csv)";
    request.defaultSuffix = "csv";
    const std::optional<std::string> path = AskFileName(request);
    if (!path) return;
    OnRecordStop();
    std::string reason;
    // The header names the calibrated fields when a calibration is loaded now.
    if (!m_record.Open(*path, &reason, m_colourWindow && m_colourWindow->HasCalibration())) {
        const std::string text = reason == kOtherColumns
                                     ? "ﾌｧｲﾙ " + *path + " には別の列の記録があります。追記しません。"
                                     : "ﾌｧｲﾙ " + *path + " を開けません。\n" + reason;
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (CMenu* menu = GetSystemMenu(FALSE)) menu->CheckMenuItem(IDM_RECORD_START, MF_BYCOMMAND | MF_CHECKED);
}

void CSensorDlg::OnRecordStop()
{
    if (CMenu* menu = GetSystemMenu(FALSE)) menu->CheckMenuItem(IDM_RECORD_START, MF_BYCOMMAND | MF_UNCHECKED);
    if (!m_record.IsOpen()) return;
    const std::string path = m_record.Path();
    std::string reason;
    if (!m_record.Close(&reason))
        AfxMessageBox(("ﾌｧｲﾙ " + path + " に書き込めません。\n" + reason).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void CSensorDlg::OnCopyReading()
{
    const std::optional<ReadingRecord>& last = m_session.LastReading();
    if (!last) {
        AfxMessageBox("測定値がありません。", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const ReadingRecord r = m_colourWindow ? m_colourWindow->Calibrate(*last, m_session.Conditions()) : *last;
    QApplication::clipboard()->setText(QString::fromStdString(CsvHeader(r.calibration.has_value()) + CsvRecord(r)));
}

void CSensorDlg::OnSaveChart()
{
    FileDialogRequest request;
    request.owner = m_hWnd;
    request.caption = "ﾁｬｰﾄを保存";
    request.filter = "PNG (*.png)";
    request.defaultSuffix = "png";
    const std::optional<std::string> path = AskFileName(request);
    if (!path) return;
    QImage picture;
    ComposeChart(LoadBitmap(IDB_CHART), m_hue, m_value, picture);
    if (!picture.save(QString::fromStdString(*path), "PNG"))
        AfxMessageBox(("ﾌｧｲﾙ " + *path + " に書き込めません。").c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void CSensorDlg::OnLevelHistory()
{
    if (!m_historyWindow) m_historyWindow = new CHistoryWindow(m_history, ProfilePath(AfxGetAppName()).string(), m_hWnd);
    m_historyWindow->ShowRestored();
}

void CSensorDlg::OnColorimetry()
{
    if (!m_colourWindow) m_colourWindow = new CColourWindow(m_hWnd);
    m_colourWindow->ShowRestored();
}

void CSensorDlg::OnCalibration()
{
    if (!m_calibrationWindow) {
        // "使用" opens the colorimetry window, through which every reading
        // is then calibrated.
        auto use = [this](const Calibration& calibration, const std::string& name) {
            OnColorimetry();
            m_colourWindow->UseCalibration(calibration, name);
        };
        m_calibrationWindow = new CCalibrationWindow(m_session, use, m_hWnd);
    }
    m_calibrationWindow->ShowRestored();
}

}  // namespace velk
