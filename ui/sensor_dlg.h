// SPDX-License-Identifier: MIT
// The program's one working window. The board itself is the board session's
// (sensor/board_session.h): the member functions below hand over to it, and
// the window observes what its poll step delivers. They live in ui/ by the
// subsystem they serve:
//   serial_link.cpp     the serial channel's members and SendCommand
//   connection.cpp      OnConnect, OpenDevice, CloseDevice, OnDisconnect, OnTimer, link loss
//   parameters.cpp      the parameter set's commands and the LED slider
//   white_balance.cpp   OnWhiteBalance
//   reading_display.cpp HandleDataLine, the reading's texts, bars and chart, RgbToHsv
//   chart_paint.cpp     OnPaint
//   shell.cpp           OnSysCommand, OnQueryDragIcon, OnDestroy
//   port_marks.cpp      the present devices on the port selector, hot-plug
//   reading_menu.cpp    the system menu's readings entries: recording, copy, chart
// The level history, colorimetry and port map windows are the tool windows'
// (ui/tool_windows.h), where the build has them.
//   sensor_dlg.cpp      constructor, DoDataExchange, OnInitDialog, message map, observers
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/device_watch.h"
#include "device/port_map.h"
#include "device/serial_devices.h"
#include "device/serial_port.h"
#include "colour/hsv.h"
#include "sensor/board_session.h"
#include "sensor/reading_history.h"
#include "sensor/record_file.h"
#include "platform/window.h"
#include "res/resource.h"
#include "ui/tool_windows.h"

namespace velk {

class CSensorDlg : public CDialog {
public:
    explicit CSensorDlg(CWnd* pParent = nullptr);
    ~CSensorDlg() override;

    // ---- what other windows and tests look at
    BoardSession& Session() { return m_session; }
    const BoardSession& Session() const { return m_session; }
    const ReadingHistory& History() const { return m_history; }
    ToolWindows& Tools() { return *m_tools; }
    bool IsRecording() const { return m_record.IsOpen(); }
    // The last failure to connect, "COMn (device): reason"; "" after a success.
    const std::string& LastFailure() const { return m_failure; }
    // The colour triple of the last reading (0, 0, 0 before the first).
    Hsv Colour() const { return {m_hue, m_saturation, m_value}; }
    // Where the chart picture sits in the window, set by OnInitDialog.
    CRect ChartRect() const { return {m_chartLeft, m_chartTop, m_chartLeft + m_chartWidth, m_chartTop + m_chartHeight}; }
    const PortMap& Ports() const { return m_portMap; }
    const std::vector<SerialDevice>& Devices() const { return m_devices; }
    // The CAP, INT and OFFSET members as one value, and the offset mode member.
    ParameterLine Registers() const;
    bool OffsetMode() const { return m_offsetMode != 0; }
    // Where the device list is read from; before the window is created (tests
    // point it at a fake tree).
    void SetDeviceRoots(DeviceRoots roots) { m_deviceRoots = std::move(roots); }
    const DeviceRoots& Roots() const { return m_deviceRoots; }
    // Before the window is created: the port chosen at start instead of the
    // remembered one (0: the remembered one), and whether to connect once the
    // window is shown (ui/connection.cpp).
    void SetStart(int port, bool connect)
    {
        m_startPort = port;
        m_connectAtStart = connect;
    }

    // ---- serial channel: the session's port
    int OpenPort(int port);  // 1 on success, 0 on failure (details in LastFailure)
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
    // A "$ADD" line handed to the session, which tells its observers (the
    // window's ShowReading among them).
    void HandleDataLine(const char* line);
    // What the window does with each reading: level texts, colour triple,
    // bars and the chart's marker.
    void ShowReading(const ReadingRecord& reading);
    // Pure: reads and writes no member.
    static void RgbToHsv(int red, int green, int blue, double* hue, double* saturation, double* value);

    // ---- sensor parameters and device commands
    void HandleParameterLine(const char* line);
    void SetLedLevel(int level);
    BOOL WriteParameters();  // FALSE: a box was refused and nothing was sent
    // Conditions set from another window (a calibration's): the controls
    // show them, and the board gets them as from the controls.
    // CAP and INT only with `withGains`.
    void ApplyConditions(const MeasuringConditions& conditions, bool withGains);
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
    // system menu's recording, copy and chart picture entries, then the tool
    // windows'
    void AddReadingEntries(CMenu* pSysMenu);
    bool OnReadingCommand(UINT nID);  // false: not one of these entries
    void OnReadingKept(const ReadingRecord& record);
    void OnRecordStart();
    void OnRecordStop();
    void OnCopyReading();
    void OnSaveChart();
    // ---- the devices present, on the port selector (ui/port_marks.cpp)
    void WatchDevices();      // enumerates, marks, and starts watching for hot-plug
    void StopWatchingDevices();
    void OnDevicesChanged();  // the profile's [Ports] and the devices read again, marks redone
    void OnDeviceChange(UINT event, LPARAM data);  // WM_DEVICECHANGE (Windows): a port came or went
    void ShowDevices(std::vector<SerialDevice> devices);  // the marks and the port map window redone
    void MarkPorts();
    void ShowAnsweringPort(int port);  // after automatic detection found the board
    std::string PortToolTip(int port) const;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnWindowMessage(Message& msg) override;

private:
    // ---- what the session's poll step delivers (ui/sensor_dlg.cpp observes)
    void ObserveSession();
    void ShowParameters(const ParameterLine& registers);  // ui/parameters.cpp
    void SetRegisters(const ParameterLine& registers);   // the members only
    // The exchange from the controls for a command to the board; on failure
    // every member is as before and false.
    bool TakeParameters();
    void OnLinkLost();                                    // ui/connection.cpp
    // The CAP and INT members as one frame's values (ui/parameters.cpp).
    GainSettings Gains() const;
    void SetIntegration(const RegisterValues& integration);
    // The marker's repaint narrowed to its two boxes (ui/chart_paint.cpp).
    void RepaintOnlyTheMarkerOnChartInvalidation();

    // The board: port, protocol and readings.
    BoardSession m_session;

    // ---- members, in this order
    double m_hue;         // degrees; 0 until the first reading
    double m_saturation;  // 0 to 1
    double m_value;       // 0 to 1; the marker sits at hue 0, value 0 until the first reading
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
    // [Ports] over the fixed defaults), and the line that explains the last
    // failure to connect (device path and reason).
    PortMap m_portMap;
    std::string m_failure;

    // ---- for Linux: every reading of the last hour, the file being
    // recorded to, and the tool windows (whose calibration, once loaded,
    // every reading passes through)
    ReadingHistory m_history;
    CsvRecordFile m_record;
    std::unique_ptr<ToolWindows> m_tools;
    int m_startPort = 0;  // from the command line
    bool m_connectAtStart = false;
    void ConnectAtStart();  // ui/connection.cpp
    // The poll timer's rhythm (ui/connection.cpp): when the next tick is due
    // (kept from the last restart of the period, which precedes every wait
    // for a line), the timer's current interval, and the port watched while
    // a tick that comes due awaits its line there instead (-1: none).
    std::chrono::steady_clock::time_point m_tickDue{};
    UINT m_pollTimerMs = 0;
    int m_awaitedPort = -1;
    void StartPolling();
    void StopPolling();
    void PollTick();
    void AwaitLine();
    void StopAwaitingLine();
    void OnLineArriving();
    // The serial devices present and the watcher that reports their coming and
    // going.
    DeviceRoots m_deviceRoots;
    std::vector<SerialDevice> m_devices;
    std::unique_ptr<DeviceWatcher> m_deviceWatcher;
    int m_answeredPort = 0;  // the port automatic detection connected on; 0: none
};

}  // namespace velk
