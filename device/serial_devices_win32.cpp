// SPDX-License-Identifier: MIT
// The COM ports present on Windows: those the system's serial drivers list
// under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (Wine lists there the ports it
// found itself, not the COM links made in a prefix's dosdevices). No sysfs,
// no links, no groups: a device is its name, its path in the device
// namespace and the driver's name for it.
#include "device/serial_devices.h"

#include <windows.h>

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

}  // namespace

std::string GroupOfNode(const std::string& /*path*/) { return {}; }

std::vector<SerialDevice> EnumerateSerialDevices(const DeviceRoots& /*roots*/)
{
    std::set<int> ports;
    std::vector<std::pair<int, std::string>> drivers;
    PortsOfRegistry(ports, drivers);
    std::vector<SerialDevice> devices;
    for (int port : ports) {  // ascending: COM2 before COM10
        SerialDevice d;
        d.name = PortName(port);
        d.devicePath = PortMap::DefaultDevicePath(port).value_or(d.name);
        for (const auto& [n, driver] : drivers)
            if (n == port) d.driver = driver;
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
