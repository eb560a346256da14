// SPDX-License-Identifier: MIT
// The devices that are there, shown on the port selector without changing its
// texts: each COMn whose mapping reaches a present device carries a mark and a
// tooltip naming the device; the marks follow devices as they come and go.
#include "settings/profile.h"
#include "ui/device_text.h"
#include "ui/sensor_dlg.h"

namespace velk {

namespace {

constexpr int kAutoDetect = 0;

}  // namespace

std::string CSensorDlg::PortToolTip(int port) const
{
    const auto path = m_portMap.DevicePath(port);
    if (!path)
        return PortName(port) + ": ﾃﾞﾊﾞｲｽなし (ﾎﾟｰﾄ設定か " + ProfilePath(AfxGetAppName()).string() +
               " の [Ports] で割り当ててください)";
    std::string tip = PortName(port) + ": " + *path;
    const SerialDevice* device = FindDevice(m_devices, *path);
    if (device == nullptr) return tip;
    if (*path != device->devicePath) tip += "\nﾃﾞﾊﾞｲｽ: " + device->devicePath;
    for (const auto& link : device->byId) tip += "\nby-id ﾘﾝｸ: " + link;
    if (device->usb) {
        tip += "\nUSB " + UsbText(*device);
    } else {
        if (!device->description.empty()) tip += "\nﾃﾞﾊﾞｲｽ名: " + device->description;
        if (!device->driver.empty()) tip += "\nﾄﾞﾗｲﾊﾞ: " + device->driver;
    }
    if (device->accessDenied) tip += "\nｵｰﾌﾟﾝする権限がありません。" + AccessAdviceText(device->group);
    return tip;
}

void CSensorDlg::MarkPorts()
{
    // A dot beside "COMn": green for a device that can be opened, orange for
    // one the user may not open.
    if (m_portSelector.m_hWnd == nullptr) return;
    const int count = static_cast<int>(m_portSelector.SendMessage(CB_GETCOUNT));
    for (int port = kFirstPort; port <= kLastPort && port < count; ++port) {
        const SerialDevice* device = DeviceOfPort(m_portMap, m_devices, port);
        if (device == nullptr) m_portSelector.SetItemMark(port, ItemMark::None, {}, {});
        else
            m_portSelector.SetItemMark(port, device->accessDenied ? ItemMark::Warning : ItemMark::Good,
                                       PortToolTip(port), DescribeDevice(*device));
    }
    // The selector's own tooltip follows what its entry now reaches.
    const int index = static_cast<int>(m_portSelector.SendMessage(CB_GETCURSEL));
    if (index == kAutoDetect && m_answeredPort != 0) ShowAnsweringPort(m_answeredPort);
    else if (index >= kFirstPort && index <= kLastPort) m_portSelector.SetToolTip(PortToolTip(index));
}

void CSensorDlg::OnPortSelChange()
{
    m_answeredPort = 0;
    const int index = static_cast<int>(m_portSelector.SendMessage(CB_GETCURSEL));
    std::string tip;
    if (index == kAutoDetect) tip = "COM1 から COM255 まで順に、ﾎﾞｰﾄﾞが応答するまで探します";
    else if (index >= kFirstPort && index <= kLastPort) tip = PortToolTip(index);
    m_portSelector.SetToolTip(tip);
}

void CSensorDlg::ShowAnsweringPort(int port)
{
    m_answeredPort = port;
    m_portSelector.SetToolTip("ﾎﾞｰﾄﾞが応答しました: " + PortToolTip(port));
}

void CSensorDlg::WatchDevices()
{
    m_devices = EnumerateSerialDevices(m_deviceRoots);
    MarkPorts();
    // On Windows a port's coming and going arrive as WM_DEVICECHANGE.
    if (RegisterSerialPortNotification()) return;
    m_deviceWatcher = std::make_unique<DeviceWatcher>(m_deviceRoots);
    if (m_deviceWatcher->fd() < 0) return;
    WatchReadable(m_deviceWatcher->fd(), [this] {
        if (m_deviceWatcher->Process()) OnDevicesChanged();
    });
}

void CSensorDlg::StopWatchingDevices()
{
    if (m_deviceWatcher) StopWatching(m_deviceWatcher->fd());
    m_deviceWatcher.reset();
}

void CSensorDlg::OnDeviceChange(UINT event, LPARAM /*data*/)
{
    // Any device's arrival or removal reads the list again: the list is a
    // registry key's values, cheap to read, and a USB adapter's port may
    // come after the adapter's own arrival.
    if (event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE) OnDevicesChanged();
}

void CSensorDlg::OnDevicesChanged()
{
    // A [Ports] line edited meanwhile counts as much as the devices do.
    m_portMap = PortMap(Profile(ProfilePath(AfxGetAppName())));
    ShowDevices(EnumerateSerialDevices(m_deviceRoots));
}

void CSensorDlg::ShowDevices(std::vector<SerialDevice> devices)
{
    m_devices = std::move(devices);
    MarkPorts();
    m_tools->OnDevicesChanged();
}

}  // namespace velk
