// SPDX-License-Identifier: MIT
// velk-device-notice.exe: a serial port comes or goes as the system would
// tell it, for a test of how a window follows the ports.
//   velk-device-notice TITLE arrival|removal COMn
// Names the port in the system's device lists or takes it away: its value
// under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM ("\Device\VelkComN" = "COMn") and
// a device of the Ports class named "Velk Test Port (COMn)" whose PortName is
// COMn. Then it sends the window titled exactly TITLE the WM_DEVICECHANGE
// that the system sends a window registered for the COM port interface
// class. Wine sends none of its own for a port named so: its device list
// follows no driver here, and it broadcasts no arrival. Status 1 when there
// is no such window or the list cannot be changed.
#include <windows.h>
#include <dbt.h>
#include <setupapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// GUID_DEVINTERFACE_COMPORT
constexpr GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
// GUID_DEVCLASS_PORTS
constexpr GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// Every device of the Ports class whose PortName is `port`, taken away.
void RemovePortDevices(const std::wstring& port)
{
    const HDEVINFO set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, 0);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE) continue;
        wchar_t name[64] = {};
        DWORD bytes = sizeof name - sizeof(wchar_t);
        const LONG r = RegQueryValueExW(key, L"PortName", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &bytes);
        RegCloseKey(key);
        if (r == ERROR_SUCCESS && lstrcmpiW(name, port.c_str()) == 0 && SetupDiRemoveDevice(set, &device)) --i;
    }
    SetupDiDestroyDeviceInfoList(set);
}

bool AddPortDevice(const std::wstring& port)
{
    const HDEVINFO set = SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
    if (set == INVALID_HANDLE_VALUE) return false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    const std::wstring friendly = L"Velk Test Port (" + port + L")";
    bool made = SetupDiCreateDeviceInfoW(set, L"PORTS", &kPortsClass, nullptr, nullptr, DICD_GENERATE_ID, &device) &&
                SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr) &&
                SetupDiSetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME,
                                                  reinterpret_cast<const BYTE*>(friendly.c_str()),
                                                  static_cast<DWORD>((friendly.size() + 1) * sizeof(wchar_t)));
    if (made) {
        const HKEY key = SetupDiCreateDevRegKeyW(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        made = key != INVALID_HANDLE_VALUE &&
               RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                              static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        if (key != INVALID_HANDLE_VALUE) RegCloseKey(key);
    }
    SetupDiDestroyDeviceInfoList(set);
    return made;
}

}  // namespace

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 4 || (lstrcmpW(argv[2], L"arrival") != 0 && lstrcmpW(argv[2], L"removal") != 0) ||
        _wcsnicmp(argv[3], L"COM", 3) != 0) {
        std::fprintf(stderr, "usage: velk-device-notice TITLE arrival|removal COMn\n");
        return 2;
    }
    const bool arrival = lstrcmpW(argv[2], L"arrival") == 0;
    const std::wstring port = argv[3];
    const std::wstring driver = L"\\Device\\VelkCom" + port.substr(3);
    const HWND window = FindWindowW(nullptr, argv[1]);
    LocalFree(argv);
    if (window == nullptr) {
        std::fprintf(stderr, "no window of that title\n");
        return 1;
    }

    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot open SERIALCOMM\n");
        return 1;
    }
    LONG changed = ERROR_SUCCESS;
    if (arrival)
        changed = RegSetValueExW(key, driver.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                                 static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    else
        changed = RegDeleteValueW(key, driver.c_str());
    RegCloseKey(key);
    if (changed != ERROR_SUCCESS && !(changed == ERROR_FILE_NOT_FOUND && !arrival)) {
        std::fprintf(stderr, "cannot change SERIALCOMM (%ld)\n", changed);
        return 1;
    }
    RemovePortDevices(port);
    if (arrival && !AddPortDevice(port)) {
        std::fprintf(stderr, "cannot add the port's device (%lu)\n", GetLastError());
        return 1;
    }

    // The interface's name as the system gives it, after the header.
    const std::wstring name = L"\\\\?\\ACPI#PNP0501#" + port + L"#{86e0d1e0-8089-11d0-9ce4-08003e301f73}";
    const std::size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * sizeof(wchar_t);
    std::string storage(size, '\0');
    auto* notice = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
    notice->dbcc_size = static_cast<DWORD>(size);
    notice->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    notice->dbcc_classguid = kComPortInterface;
    std::memcpy(notice->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, WM_DEVICECHANGE, arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                             reinterpret_cast<LPARAM>(notice), SMTO_ABORTIFHUNG, 5000, &result)) {
        std::fprintf(stderr, "the window did not take the message\n");
        return 1;
    }
    return 0;
}
