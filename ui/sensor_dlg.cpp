// SPDX-License-Identifier: MIT
// The main window: construction, data exchange, initialisation and the
// message map. The handlers live in the folders of their subsystems.
#include "ui/sensor_dlg.h"

#include <cstdio>

#include "settings/profile.h"

namespace velk {

namespace {

// clang-format off
const MessageMapEntry<CSensorDlg> kMessageMap[] = {
    // message          notification         from                  handler
    {WM_SYSCOMMAND,     0,                   kFromWindow,          &CSensorDlg::OnSysCommand},
    {WM_PAINT,          0,                   kFromWindow,          &CSensorDlg::OnPaint},
    {WM_QUERYDRAGICON,  0,                   kFromWindow,          &CSensorDlg::OnQueryDragIcon},
    {WM_COMMAND,        BN_CLICKED,          IDC_CONNECT,          &CSensorDlg::OnConnect},
    {WM_COMMAND,        BN_CLICKED,          IDC_DISCONNECT,       &CSensorDlg::OnDisconnect},
    {WM_TIMER,          0,                   kFromWindow,          &CSensorDlg::OnTimer},
    {WM_DESTROY,        0,                   kFromWindow,          &CSensorDlg::OnDestroy},
    {WM_NOTIFY,         NM_RELEASEDCAPTURE,  IDC_LED_SLIDER,       &CSensorDlg::OnLedReleased},
    {WM_HSCROLL,        0,                   kAnyControl,          &CSensorDlg::OnHScroll},
    {WM_COMMAND,        BN_CLICKED,          IDC_READ_PARAMETERS,  &CSensorDlg::OnReadParameters},
    {WM_COMMAND,        BN_CLICKED,          IDC_SET_PARAMETERS,   &CSensorDlg::OnSetParameters},
    {WM_COMMAND,        BN_CLICKED,          IDC_WHITE_BALANCE,    &CSensorDlg::OnWhiteBalance},
    {WM_COMMAND,        BN_CLICKED,          IDC_SENSOR_RESET,     &CSensorDlg::OnSensorReset},
    {WM_COMMAND,        BN_CLICKED,          IDC_OFFSET_MODE,      &CSensorDlg::OnOffsetMode},
    // for Linux: the port selector's tooltip follows the operator's choice
    {WM_COMMAND,        CBN_SELCHANGE,       IDC_PORT_SELECTOR,    &CSensorDlg::OnPortSelChange},
    // for Windows: a serial port came or went
    {WM_DEVICECHANGE,   0,                   kFromWindow,          &CSensorDlg::OnDeviceChange},
};
// clang-format on

}  // namespace

CSensorDlg::CSensorDlg(CWnd* pParent)
    : CDialog(IDD_SENSOR_DIALOG, pParent),
      m_hue(0.0),
      m_saturation(0.0),
      m_value(0.0),
      m_capRed(15),
      m_capGreen(15),
      m_capBlue(15),
      m_capClear(15),
      m_intRed(1023),
      m_intGreen(1023),
      m_intClear(1023),
      m_intBlue(1023),
      m_offsetRed(0),
      m_offsetGreen(0),
      m_offsetClear(0),
      m_offsetBlue(0),
      m_offsetMode(0),
      m_chartWidth(0),
      m_chartHeight(0),
      m_chartLeft(0),
      m_chartTop(0),
      m_hIcon(LoadIcon(IDR_MAINFRAME)),
      m_tools(std::make_unique<ToolWindows>(*this))
{
    ObserveSession();
}

// The window's part of every poll step, in this order: the line as read, a
// reading kept (history, recording) and then shown, a parameter line shown,
// the loss of the link.
void CSensorDlg::ObserveSession()
{
    m_session.AddLineObserver([this](const char* line) { SetDlgItemText(IDC_RECEIVED, line); });
    m_session.AddReadingObserver([this](const ReadingRecord& record) {
        OnReadingKept(record);
        ShowReading(record);
    });
    m_session.AddParameterObserver([this](const ParameterLine& registers) { ShowParameters(registers); });
    m_session.AddLossObserver([this] { OnLinkLost(); });
}

// The window closes the port on its way out (OnDestroy); an object that never
// ran a window may still hold one when a caller opened it directly.
CSensorDlg::~CSensorDlg() { ClosePort(); }

bool CSensorDlg::OnWindowMessage(Message& msg) { return DispatchThroughMap(*this, kMessageMap, msg); }

void CSensorDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LED_SLIDER, m_ledSlider);
    DDX_Control(pDX, IDC_BAR_CLEAR, m_barClear);
    DDX_Control(pDX, IDC_BAR_RED, m_barRed);
    DDX_Control(pDX, IDC_BAR_BLUE, m_barBlue);
    DDX_Control(pDX, IDC_BAR_GREEN, m_barGreen);
    DDX_Control(pDX, IDC_PORT_SELECTOR, m_portSelector);
    DDX_Text(pDX, IDC_CAP_RED, m_capRed);
    DDV_MinMaxUInt(pDX, m_capRed, 0, 15);
    DDX_Text(pDX, IDC_CAP_GREEN, m_capGreen);
    DDV_MinMaxUInt(pDX, m_capGreen, 0, 15);
    DDX_Text(pDX, IDC_CAP_BLUE, m_capBlue);
    DDV_MinMaxUInt(pDX, m_capBlue, 0, 15);
    DDX_Text(pDX, IDC_CAP_CLEAR, m_capClear);
    DDV_MinMaxUInt(pDX, m_capClear, 0, 15);
    DDX_Text(pDX, IDC_INT_RED, m_intRed);
    DDV_MinMaxUInt(pDX, m_intRed, 0, 1023);
    DDX_Text(pDX, IDC_INT_GREEN, m_intGreen);
    DDV_MinMaxUInt(pDX, m_intGreen, 0, 1023);
    DDX_Text(pDX, IDC_INT_CLEAR, m_intClear);
    DDV_MinMaxUInt(pDX, m_intClear, 0, 1023);
    DDX_Text(pDX, IDC_INT_BLUE, m_intBlue);
    DDV_MinMaxUInt(pDX, m_intBlue, 0, 1023);
    DDX_Text(pDX, IDC_OFFSET_RED, m_offsetRed);
    DDX_Text(pDX, IDC_OFFSET_GREEN, m_offsetGreen);
    DDX_Text(pDX, IDC_OFFSET_CLEAR, m_offsetClear);
    DDX_Text(pDX, IDC_OFFSET_BLUE, m_offsetBlue);
    DDX_Check(pDX, IDC_OFFSET_MODE, m_offsetMode);
}

BOOL CSensorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The About entry. X11 and Wayland give a program no way into the window
    // manager's own menu, so it goes into the window menu that the window
    // offers itself (Alt+Space, a right click on the background). That menu
    // holds only Close before it, so no separator is needed.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        const std::string about = LoadString(IDS_ABOUTBOX);
        if (!about.empty()) pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about.c_str());
        m_tools->AddMenuEntries(*pSysMenu, ToolWindows::MenuPlace::AfterAbout);
        AddReadingEntries(pSysMenu);
        m_tools->AddMenuEntries(*pSysMenu, ToolWindows::MenuPlace::AfterReadings);
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    InitSpinRanges();

    m_portSelector.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("(自動認識)"));
    for (int i = kFirstPort; i <= kLastPort; ++i)
        m_portSelector.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PortName(i).c_str()));

    const Profile profile(ProfilePath(AfxGetAppName()));
    const std::string port = m_startPort != 0 ? PortName(m_startPort) : profile.GetString("Device", "Port", "COM1");
    const LRESULT found = m_portSelector.SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                     reinterpret_cast<LPARAM>(port.c_str()));
    m_portSelector.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(found));
    m_portMap = PortMap(profile);
    OnPortSelChange();
    WatchDevices();

    // Chart geometry: the picture's size, and where the placeholder puts it.
    {
        const std::shared_ptr<const Bitmap> chart = LoadBitmap(IDB_CHART);
        m_chartWidth = chart->width;
        m_chartHeight = chart->height;
    }
    CRect rect;
    GetDlgItem(IDC_CHART)->GetWindowRect(&rect);
    ScreenToClient(&rect);
    m_chartLeft = rect.left;
    m_chartTop = rect.top;
    RepaintOnlyTheMarkerOnChartInvalidation();

    m_barRed.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 1023));
    m_barGreen.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 1023));
    m_barBlue.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 1023));
    m_barClear.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 1023));

    m_ledSlider.SendMessage(TBM_SETRANGE, FALSE, MAKELPARAM(0, 255));
    ConnectAtStart();

    return TRUE;
}

}  // namespace velk
