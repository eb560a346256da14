// SPDX-License-Identifier: MIT
// The program's one working window. It holds the program's state; the board
// itself is reached through its board session (sensor/board_session.h), to
// which the member functions below hand over. They live in the folders of
// their subsystems:
//   sensor/link.cpp        serial channel and SendCommand (on velk_device)
//   sensor/connection.cpp  OnConnect, OpenDevice, CloseDevice, OnDisconnect, OnTimer
//   sensor/parameters.cpp  the parameter set's commands and the LED slider
//   sensor/white_balance.cpp  OnWhiteBalance
//   colour/reading.cpp     HandleDataLine, RgbToHsv
//   ui/chart_paint.cpp     OnPaint
//   ui/shell.cpp           OnSysCommand, OnQueryDragIcon, OnDestroy
//   ui/port_marks.cpp      the present devices on the port selector, hot-plug
//   ui/port_map_dlg.cpp    the port map window (its own class, opened from the window menu)
//   ui/sensor_dlg.cpp      constructor, DoDataExchange, OnInitDialog, message map
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "device/device_watch.h"
#include "device/port_map.h"
#include "device/serial_devices.h"
#include "device/serial_port.h"
#include "sensor/board_session.h"
#include "sensor/reading_history.h"
#include "sensor/record_file.h"
#include "platform/window.h"
#include "res/resource.h"

class QSocketNotifier;

namespace velk {

class CHistoryWindow;
class CPortMapDlg;

class CSensorDlg : public CDialog {
public:
    explicit CSensorDlg(CWnd* pParent = nullptr);
    ~CSensorDlg() override;

    // ---- serial channel: the device link on m_hPort
    int OpenPort(int port);  // 1 on success, 0 on failure (details in m_openError)
    void ConfigurePort();
    int ReadBytes(void* buffer, int count);
    int WriteBytes(const void* buffer, int count);
    char* ReadLine(char* buffer, int size);
    void ClosePort();
    void SendCommand(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // ---- connection lifecycle
    BOOL OpenDevice(int port);
    BOOL CloseDevice();

    // ---- reading pipeline
    void HandleDataLine(const char* line);
    // Pure: reads and writes no member.
    static void RgbToHsv(int red, int green, int blue, double* hue, double* saturation, double* value);

    // ---- sensor parameters and device commands
    void HandleParameterLine(const char* line);
    void SetLedLevel(int level);
    BOOL WriteParameters();
    BOOL RequestParameters();
    void InitSpinRanges();

    // ---- message handlers, reached through the message map (ui/sensor_dlg.cpp)
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnConnect();
    void OnDisconnect();
    void OnTimer(UINT_PTR nIDEvent);
    void OnDestroy();
    void OnLedReleased(NMHDR* pNMHDR, LRESULT* pResult);
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnReadParameters();
    void OnSetParameters();
    void OnWhiteBalance();
    void OnSensorReset();
    void OnOffsetMode();
    void OnPortSelChange();  // keeps the port selector's tooltip on the mapped device

    // ---- for Linux: readings out of the window (ui/reading_menu.cpp): the
    // system menu's recording, copy, chart picture and level history entries
    void AddReadingEntries(CMenu* pSysMenu);
    bool OnReadingCommand(UINT nID);  // false: not one of these entries
    void OnReadingKept(const ReadingRecord& record);
    void OnRecordStart();
    void OnRecordStop();
    void OnCopyReading();
    void OnSaveChart();
    void OnLevelHistory();
    // ---- for Linux: the devices present, on the port selector (ui/port_marks.cpp)
    void WatchDevices();      // enumerates, marks, and starts watching for hot-plug
    void StopWatchingDevices();
    void OnDevicesChanged();  // the profile's [Ports] and the devices read again, marks redone
    void MarkPorts();
    void ShowAnsweringPort(int port);  // after automatic detection found the board
    std::string PortToolTip(int port) const;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnWindowMessage(Message& msg) override;

public:
    // The board: port, protocol and readings. Other code that wants each
    // reading subscribes here (m_session.AddReadingObserver). Declared before
    // m_hPort, which names its port.
    BoardSession m_session;

    // ---- members, in this order
    double m_hue;         // degrees; 0 until the first reading
    double m_saturation;  // 0 to 1
    double m_value;       // 0 to 1; the marker sits at hue 0, value 0 until the first reading
    PortHandle& m_hPort;  // the session's port
    CSliderCtrl m_ledSlider;
    CProgressCtrl m_barClear;
    CProgressCtrl m_barRed;
    CProgressCtrl m_barBlue;
    CProgressCtrl m_barGreen;
    CComboBox m_portSelector;
    std::uint32_t m_capRed;
    std::uint32_t m_capGreen;
    std::uint32_t m_capBlue;
    std::uint32_t m_capClear;
    std::uint32_t m_intRed;
    std::uint32_t m_intGreen;
    std::uint32_t m_intClear;
    std::uint32_t m_intBlue;
    std::int32_t m_offsetRed;
    std::int32_t m_offsetGreen;
    std::int32_t m_offsetClear;
    std::int32_t m_offsetBlue;
    int m_offsetMode;
    int m_chartWidth;
    int m_chartHeight;
    int m_chartLeft;
    int m_chartTop;
    HICON m_hIcon;

    // ---- for Linux: which device each port number names (the profile's
    // [Ports] over the fixed defaults), why the last OpenPort or OpenDevice
    // failed, and the line that explains it (device path and reason).
    PortMap m_portMap;
    SessionError m_openError;
    std::string m_failure;

    // ---- for Linux: every reading of the last hour, the file being
    // recorded to, and the level history window while it exists
    ReadingHistory m_history;
    CsvRecordFile m_record;
    QPointer<CHistoryWindow> m_historyWindow;
    // The serial devices present and the watcher that reports their coming and
    // going. Tests point m_deviceRoots at a fake tree before the window is made.
    DeviceRoots m_deviceRoots;
    std::vector<SerialDevice> m_devices;
    std::unique_ptr<DeviceWatcher> m_deviceWatcher;
    std::unique_ptr<QSocketNotifier> m_deviceNotifier;
    int m_answeredPort = 0;  // the port automatic detection connected on; 0: none
    CPortMapDlg* m_portMapDlg = nullptr;  // the port map window while it is open
};

}  // namespace velk
