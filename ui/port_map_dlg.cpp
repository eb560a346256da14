// SPDX-License-Identifier: MIT
#include "ui/port_map_dlg.h"

#include <algorithm>
#include <set>
#include <string>

#include "device/serial_devices.h"
#include "platform/dialog_template.h"
#include "res/resource.h"
#include "settings/profile.h"
#include "ui/device_text.h"
#include "ui/sensor_dlg.h"
#include "ui/window_text.h"

namespace velk {

namespace {

// clang-format off
const MessageMapEntry<CPortMapDlg> kPortMapMessageMap[] = {
    {WM_COMMAND,  LBN_SELCHANGE,  IDC_MAP_LINES,   &CPortMapDlg::OnLineSelected},
    {WM_COMMAND,  LBN_DBLCLK,     IDC_MAP_LINES,   &CPortMapDlg::OnLineSelected},
    {WM_COMMAND,  BN_CLICKED,     IDC_MAP_ADD,     &CPortMapDlg::OnAdd},
    {WM_COMMAND,  BN_CLICKED,     IDC_MAP_CHANGE,  &CPortMapDlg::OnChange},
    {WM_COMMAND,  BN_CLICKED,     IDC_MAP_REMOVE,  &CPortMapDlg::OnRemove},
    {WM_COMMAND,  CBN_EDITCHANGE, IDC_MAP_DEVICE,  &CPortMapDlg::OnDeviceEdited},
    {WM_COMMAND,  CBN_SELCHANGE,  IDC_MAP_DEVICE,  &CPortMapDlg::OnDeviceEdited},
};
// clang-format on


// What the device is: its kernel name and, for USB, what the adapter says.
std::string Identity(const SerialDevice& d) { return d.usb ? d.name + " " + UsbText(d) : d.name; }

// Why a typed path cannot name a port's device, or "" when it can.
std::string TypedPathProblem(const std::string& path, const DeviceRoots& roots)
{
    switch (CheckTypedDevicePath(path, roots)) {
    case TypedPathFault::None: return {};
    case TypedPathFault::WrongStart:
        return std::string("ﾃﾞﾊﾞｲｽは ") + kTypedDevicePathStart + " から始まるﾊﾟｽで入力してください。";
    case TypedPathFault::Missing: return "ﾃﾞﾊﾞｲｽ " + path + " がありません。";
    case TypedPathFault::NotTerminal: return path + " は端末ではありません。";
    }
    return {};
}

}  // namespace

CPortMapDlg::CPortMapDlg(CSensorDlg& main) : CDialog(IDD_PORT_MAP), m_main(main) {}

bool CPortMapDlg::OnWindowMessage(Message& msg) { return DispatchThroughMap(*this, kPortMapMessageMap, msg); }

BOOL CPortMapDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CWnd* ports = GetDlgItem(IDC_MAP_PORT);
    for (int port = kFirstPort; port <= kLastPort; ++port)
        ports->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PortName(port).c_str()));
    Refresh();
    return TRUE;
}

void CPortMapDlg::Refresh()
{
    const Profile profile(ProfilePath(AfxGetAppName()));
    const PortMap map(profile);
    const std::vector<SerialDevice>& devices = m_main.Devices();
    const BoardSession& session = m_main.Session();

    CWnd* lines = GetDlgItem(IDC_MAP_LINES);
    CWnd* ports = GetDlgItem(IDC_MAP_PORT);
    CWnd* choices = GetDlgItem(IDC_MAP_DEVICE);
    const int keptLine = SelectedLinePort();
    const std::string keptDevice = SelectedDevicePath();

    // The lines: every port that [Ports] maps somewhere, and every port whose
    // mapping (its own or the fixed default) reaches a device that is there.
    lines->SendMessage(LB_RESETCONTENT);
    int firstFree = 0;
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        const auto path = map.DevicePath(port);
        const auto written = profile.GetString("Ports", PortName(port));
        const SerialDevice* device = DeviceOfPort(map, devices, port);
        if (device == nullptr && !(written && !written->empty())) {
            if (firstFree == 0) firstFree = port;
            continue;
        }
        std::string text = PortName(port) + " = " + path.value_or("");
        // The port the main window streams from is in use, whether or not
        // the list knows its device.
        const bool inUse = path && session.IsOpen() && *path == session.DevicePath();
        std::error_code missing;
        if (device != nullptr) {
            text += "   [" + Identity(*device) + "]";
            if (device->accessDenied) text += " [権限なし]";
        } else if (!inUse && !(path && std::filesystem::exists(*path, missing))) {
            // (a terminal the list does not know, a pseudo-terminal, is there)
            text += "   [ﾃﾞﾊﾞｲｽなし]";
        }
        if (inUse) text += "   [使用中]";
        const auto index = lines->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        lines->SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), port);
        if (port == keptLine) lines->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index));
    }

    // The devices to pick from, by the name that stays from one plug to the
    // next; those that no port reaches yet first.
    std::vector<const SerialDevice*> order = UnmappedDevices(map, devices);
    for (const auto& d : devices)
        if (std::find(order.begin(), order.end(), &d) == order.end()) order.push_back(&d);
    choices->SendMessage(CB_RESETCONTENT);
    m_devicePaths.clear();
    CComboBox combo;
    combo.Attach(choices->m_hWnd);
    int keep = order.empty() ? -1 : 0;
    for (const SerialDevice* d : order) {
        const int index = static_cast<int>(
            choices->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d->PreferredPath().c_str())));
        combo.SetItemMark(index, ItemMark::None, DescribeDevice(*d), "");
        if (d->PreferredPath() == keptDevice) keep = index;
        m_devicePaths.push_back(d->PreferredPath());
    }
    combo.Detach();
    choices->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(keep));
    // A path being typed stays as it was.
    if (!keptDevice.empty() && (keep < 0 || m_devicePaths[static_cast<std::size_t>(keep)] != keptDevice))
        SetDlgItemText(IDC_MAP_DEVICE, keptDevice.c_str());

    if (ports->SendMessage(CB_GETCURSEL) < 0 && firstFree != 0)
        ports->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(firstFree - kFirstPort));

    // The advice to join a group, once for each group whose devices the user may not open.
    std::set<std::string> groups;
    for (const auto& d : devices)
        if (d.accessDenied) groups.insert(d.group.empty() ? "dialout" : d.group);
    std::string advice;
    for (const auto& g : groups)
        advice += "[権限なし] のﾃﾞﾊﾞｲｽを使うにはｸﾞﾙｰﾌﾟ " + g + " に参加し (sudo usermod -aG " + g +
                  " $USER)、ﾛｸﾞｲﾝし直してください。\n";
    if (!advice.empty()) advice.pop_back();
    SetDlgItemText(IDC_MAP_ADVICE, advice.c_str());
    FitHeight(!advice.empty());

    EnableButtons();
}

void CPortMapDlg::FitHeight(bool advice)
{
    // The window ends below the buttons, or below the advice when there is some.
    CWnd* label = GetDlgItem(IDC_MAP_ADVICE);
    CRect below;
    (advice ? label : GetDlgItem(IDCANCEL))->GetWindowRect(&below);
    ScreenToClient(&below);
    label->ShowWindow(advice ? SW_SHOW : SW_HIDE);
    CRect place;
    if (!GetNormalRect(&place)) return;
    place.bottom = place.top + below.bottom + DluToPixelsY(7);
    SetNormalRect(place);
}

int CPortMapDlg::SelectedLinePort()
{
    CWnd* lines = GetDlgItem(IDC_MAP_LINES);
    if (lines == nullptr) return 0;
    const auto index = lines->SendMessage(LB_GETCURSEL);
    return index < 0 ? 0 : static_cast<int>(lines->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
}

std::string CPortMapDlg::SelectedDevicePath()
{
    // An entry's text is its path; a path typed into the field counts as it is typed.
    if (GetDlgItem(IDC_MAP_DEVICE) == nullptr) return {};
    return TrimmedText(GetDlgItemText(IDC_MAP_DEVICE));
}

bool CPortMapDlg::CheckDevicePath(const std::string& path)
{
    if (std::find(m_devicePaths.begin(), m_devicePaths.end(), path) != m_devicePaths.end()) return true;
    const std::string problem = TypedPathProblem(path, m_main.Roots());
    if (problem.empty()) return true;
    MessageBox(problem.c_str(), "ﾎﾟｰﾄ設定", MB_ICONWARNING);
    GetDlgItem(IDC_MAP_DEVICE)->SetFocus();
    return false;
}

void CPortMapDlg::OnDeviceEdited() { EnableButtons(); }

void CPortMapDlg::EnableButtons()
{
    const bool device = !SelectedDevicePath().empty();
    const bool line = SelectedLinePort() != 0;
    GetDlgItem(IDC_MAP_ADD)->EnableWindow(device);
    GetDlgItem(IDC_MAP_CHANGE)->EnableWindow(device && line);
    GetDlgItem(IDC_MAP_REMOVE)->EnableWindow(line);
}

void CPortMapDlg::OnLineSelected()
{
    // The chosen line's port goes into the port list, so that Add works on it too.
    const int port = SelectedLinePort();
    if (port != 0) GetDlgItem(IDC_MAP_PORT)->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(port - kFirstPort));
    EnableButtons();
}

void CPortMapDlg::OnAdd()
{
    const auto index = GetDlgItem(IDC_MAP_PORT)->SendMessage(CB_GETCURSEL);
    const std::string path = SelectedDevicePath();
    if (index < 0 || path.empty() || !CheckDevicePath(path)) return;
    Write(static_cast<int>(index) + kFirstPort, path);
}

void CPortMapDlg::OnChange()
{
    const int port = SelectedLinePort();
    const std::string path = SelectedDevicePath();
    if (port == 0 || path.empty() || !CheckDevicePath(path)) return;
    Write(port, path);
}

void CPortMapDlg::OnRemove()
{
    const int port = SelectedLinePort();
    if (port == 0) return;
    Write(port, "");
}

void CPortMapDlg::Write(int port, const std::string& path)
{
    const auto file = ProfilePath(AfxGetAppName());
    if (!WriteString(file, "Ports", PortName(port), path)) {
        MessageBox("ﾌﾟﾛﾌｧｲﾙに書き込めません", "ﾎﾟｰﾄ設定", MB_ICONWARNING, file.string() + "\n");
        return;
    }
    // The main window reads [Ports] again, marks its ports and refreshes this list.
    m_main.OnDevicesChanged();
    CWnd* lines = GetDlgItem(IDC_MAP_LINES);
    const auto count = lines->SendMessage(LB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i)
        if (lines->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i)) == port)
            lines->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(i));
    EnableButtons();
}

}  // namespace velk
