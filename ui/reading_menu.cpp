// SPDX-License-Identifier: MIT
// The readings out of the window, from the system menu: recording every
// reading to a CSV file, copying the last one, saving the hue-value chart as
// a picture; the tool windows' entries follow (ui/tool_windows.h). Every
// reading passes through OnReadingKept (the session's observer,
// ui/sensor_dlg.cpp), which calibrates it while a calibration is loaded,
// keeps it in the history and hands it on.
#include "platform/clipboard.h"
#include "platform/file_dialog.h"
#include "platform/picture_file.h"
#include "settings/profile.h"
#include "sensor/record_csv.h"
#include "ui/chart_marker.h"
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
};

}  // namespace

void CSensorDlg::AddReadingEntries(CMenu* pSysMenu)
{
    pSysMenu->AppendMenu(MF_SEPARATOR);
    for (const Entry& e : kEntries) pSysMenu->AppendMenu(MF_STRING, e.id, e.text);
}

bool CSensorDlg::OnReadingCommand(UINT nID)
{
    switch (nID) {
    case IDM_RECORD_START: OnRecordStart(); return true;
    case IDM_RECORD_STOP: OnRecordStop(); return true;
    case IDM_COPY_READING: OnCopyReading(); return true;
    case IDM_SAVE_CHART: OnSaveChart(); return true;
    default: return false;
    }
}

void CSensorDlg::OnReadingKept(const ReadingRecord& received)
{
    m_tools->OnReadingReceived(received);
    const ReadingRecord record = m_tools->Calibrate(received, m_session.Conditions());
    m_history.Append(record);
    if (m_record.IsOpen()) {
        const std::string path = m_record.Path();
        std::string reason;
        if (!m_record.Write(record, &reason)) {
            if (CMenu* menu = GetSystemMenu(FALSE)) menu->CheckMenuItem(IDM_RECORD_START, MF_BYCOMMAND | MF_UNCHECKED);
            // After this tick, so that the reading is shown before the box's
            // own loop polls on.
            const std::string text = "ﾌｧｲﾙ " + path + " に書き込めません。記録を停止しました。\n" + reason;
            PostCall([text] { AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION); });
        }
    }
    m_tools->OnReading(record);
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
    if (!m_record.Open(*path, &reason, m_tools->HasCalibration())) {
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
    const ReadingRecord r = m_tools->Calibrate(*last, m_session.Conditions());
    SetClipboardText(CsvHeader(r.calibration.has_value()) + CsvRecord(r));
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
    Bitmap picture;
    ComposeChart(*LoadBitmap(IDB_CHART), m_hue, m_value, picture);
    std::string reason;
    if (!SavePicturePng(picture, *path, &reason)) {
        const std::string text = "ﾌｧｲﾙ " + *path + " に書き込めません。" + (reason.empty() ? "" : "\n" + reason);
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
}

}  // namespace velk
