// SPDX-License-Identifier: MIT
// The COM ports present on Windows: those the system's serial drivers list
// under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (Wine lists there the ports it
// found itself, not the COM links made in a prefix's dosdevices). No sysfs,
// no links, no groups: a device is its name, its path in the device
// namespace, the driver's name for it and the device manager's name, from
// the present devices of the Ports class (setup API).
#include "device/serial_devices.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <set>

#include "device/port_map.h"

namespace velk {

namespace {

void PortsOfRegistry(std::set<int>& ports, std::vector<std::pair<int, std::string>>& drivers)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[64] = {};
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        std::string port;
        for (const wchar_t* c = data; *c != 0; ++c) port.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
        const auto n = PortNumber(port);
        if (!n) continue;
        ports.insert(*n);
        std::string driver;
        for (DWORD k = 0; k < nameLength; ++k) driver.push_back(name[k] < 0x80 ? static_cast<char>(name[k]) : '?');
        drivers.emplace_back(*n, driver);
    }
    RegCloseKey(key);
}

std::string Utf8Of(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();  // the terminator
    return out;
}

// GUID_DEVCLASS_PORTS: the device manager's "Ports (COM & LPT)".
constexpr GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// The device manager's name of each present COM port: its friendly name,
// else its description; the port is the PortName of its device key.
std::vector<std::pair<int, std::string>> PortDescriptions()
{
    std::vector<std::pair<int, std::string>> found;
    const HDEVINFO set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return found;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE) continue;
        wchar_t portName[64] = {};
        DWORD bytes = sizeof portName - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(portName), &bytes);
        RegCloseKey(key);
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        const auto port = PortNumber(Utf8Of(portName));
        if (!port) continue;
        wchar_t name[256] = {};
        if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr, reinterpret_cast<BYTE*>(name),
                                               sizeof name - sizeof(wchar_t), nullptr) &&
            !SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_DEVICEDESC, nullptr, reinterpret_cast<BYTE*>(name),
                                               sizeof name - sizeof(wchar_t), nullptr))
            continue;
        found.emplace_back(*port, Utf8Of(name));
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

}  // namespace

std::string GroupOfNode(const std::string& /*path*/) { return {}; }

std::vector<SerialDevice> EnumerateSerialDevices(const DeviceRoots& /*roots*/)
{
    std::set<int> ports;
    std::vector<std::pair<int, std::string>> drivers;
    PortsOfRegistry(ports, drivers);
    const auto descriptions = PortDescriptions();
    std::vector<SerialDevice> devices;
    for (int port : ports) {  // ascending: COM2 before COM10
        SerialDevice d;
        d.name = PortName(port);
        d.devicePath = PortMap::DefaultDevicePath(port).value_or(d.name);
        for (const auto& [n, driver] : drivers)
            if (n == port) d.driver = driver;
        for (const auto& [n, description] : descriptions)
            if (n == port) d.description = description;
        devices.push_back(std::move(d));
    }
    return devices;
}

const char* const kTypedDevicePathStart = "\\\\.\\";

// Whether the system names such a device: QueryDosDevice answers for a name
// in the device namespace without opening it; a name it does not know (a
// link another program made) is opened, and one in use is there. A serial
// port needs no check of its kind here: velk opens it as a port and says so
// when it is none.
TypedPathFault CheckTypedDevicePath(const std::string& path, const DeviceRoots& /*roots*/)
{
    const std::string start = kTypedDevicePathStart;
    if (path.size() <= start.size() || path.compare(0, start.size(), start) != 0) return TypedPathFault::WrongStart;
    const std::string name = path.substr(start.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
    if (length <= 0) return TypedPathFault::Missing;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide.data(), length);
    wchar_t target[1024];
    if (QueryDosDeviceW(wide.c_str(), target, 1024) != 0) return TypedPathFault::None;
    const std::wstring full = L"\\\\.\\" + wide;
    const HANDLE h = CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return TypedPathFault::None;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? TypedPathFault::None
                                                                            : TypedPathFault::Missing;
}

}  // namespace velk
