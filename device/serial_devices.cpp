// SPDX-License-Identifier: MIT
#include "device/serial_devices.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "device/port_map.h"
#include "settings/unique_fd.h"

namespace velk {

namespace fs = std::filesystem;

namespace {

// First line of a sysfs attribute, without its line feed; empty when absent.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::string DriverOf(const fs::path& deviceDir) {
    // An unresolvable driver link means no driver, returned as an empty string.
    const fs::path driver = ResolvedPath(deviceDir / "driver");
    return driver.empty() ? std::string() : driver.filename().string();
}

// The chain from a device up to (not including) the devices/ root.
std::vector<fs::path> Ancestry(const fs::path& device, const fs::path& devicesRoot) {
    std::vector<fs::path> chain;
    // The chain runs from the device upward, the nearest first, and stops at the root given or at
    // the filesystem root.
    for (fs::path p = device; !p.empty() && p != devicesRoot && p != p.root_path(); p = p.parent_path()) {
        const auto rel = p.lexically_relative(devicesRoot);
        // An empty or "../"-leading relative path means p is outside the root, so the walk ends.
        if (rel.empty() || *rel.begin() == "..") break;
        chain.push_back(p);
    }
    return chain;
}

// Newer kernels put serial-base devices ("port", "ctrl") between a tty and
// the driver that names the hardware.
std::string ClosestDriver(const std::vector<fs::path>& chain) {
    for (const auto& p : chain) {
        const fs::path driver = ResolvedPath(p / "driver");
        // A driver under .../serial-base/drivers/ has "serial-base" as its grandparent's name, and
        // the device above it is tried instead.
        if (driver.empty() || driver.parent_path().parent_path().filename() == "serial-base") continue;
        return driver.filename().string();
    }
    return {};
}

bool Is8250(const std::vector<fs::path>& chain) {
    for (const auto& p : chain) {
        if (DriverOf(p) == "serial8250") return true;
        // A device directory whose name begins with "serial8250" marks an 8250 port even when it
        // has no driver link.
        if (p.filename().string().rfind("serial8250", 0) == 0) return true;
    }
    return false;
}

// An 8250 port is there only when its UART type is known. sysfs tells it
// without opening the node; older kernels need TIOCGSERIAL.
bool Has8250Hardware(const fs::path& ttyEntry, const std::string& node) {
    const std::string type = ReadAttribute(ttyEntry / "type");
    // A type attribute of "0" is an unknown UART: no hardware behind the node.
    if (!type.empty()) return type != "0";
    // Only reached when sysfs gives no type; a node that cannot be opened counts as having no
    // hardware.
    UniqueFd fd(::open(node.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    serial_struct info{};
    if (::ioctl(fd.get(), TIOCGSERIAL, &info) != 0) return false;
    return info.type != PORT_UNKNOWN;
}

std::optional<UsbIdentity> UsbIdentityOf(const std::vector<fs::path>& chain) {
    UsbIdentity id;
    for (const auto& p : chain) {
        // The interface number and name come from the nearest ancestor that has one and are not
        // replaced by higher ones.
        if (id.interfaceNumber.empty() && fs::exists(p / "bInterfaceNumber")) {
            id.interfaceNumber = ReadAttribute(p / "bInterfaceNumber");
            id.interfaceName = ReadAttribute(p / "interface");
        }
        // The first ancestor with idVendor is the USB device; an interface found without such an
        // ancestor gives no identity.
        if (fs::exists(p / "idVendor")) {
            id.vendorId = ReadAttribute(p / "idVendor");
            id.productId = ReadAttribute(p / "idProduct");
            id.manufacturer = ReadAttribute(p / "manufacturer");
            id.product = ReadAttribute(p / "product");
            id.serial = ReadAttribute(p / "serial");
            return id;
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> LinksIn(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> links;  // link path, what it resolves to
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = ResolvedPath(it->path());
        // Links that do not resolve are left out.
        if (!target.empty()) links.emplace_back(it->path().string(), target.string());
    }
    return links;
}

std::string GroupName(gid_t gid) {
    std::vector<char> buf(4096);
    group gr{};
    group* result = nullptr;
    // The buffer doubles while the entry does not fit, up to 1 MiB.
    while (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &result) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    // A group with no name, or a lookup that failed, is shown as its number.
    return result != nullptr ? std::string(result->gr_name) : std::to_string(gid);
}

// ttyUSB2 before ttyUSB10: digit runs compare by value.
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            std::string_view na(a.data() + i, ie - i), nb(b.data() + j, je - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            // Leading zeros are dropped first, so a shorter digit run is the smaller number: "2"
            // is shorter than "10", so ttyUSB2 sorts first. Equal lengths compare digit by digit.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name is a prefix of the other, the one with less left over comes first.
    return a.size() - i < b.size() - j;
}

}  // namespace

std::vector<SerialDevice> EnumerateSerialDevices(const DeviceRoots& roots) {
    std::vector<SerialDevice> devices;
    // The devices root is resolved so that the resolved tty and device paths below can be compared
    // with it.
    const fs::path devicesRoot = ResolvedPath(roots.sys / "devices");
    const fs::path virtualRoot = devicesRoot / "virtual";

    std::error_code ec;
    for (fs::directory_iterator it(roots.sys / "class" / "tty", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        const fs::path ttyDir = ResolvedPath(entry);
        if (ttyDir.empty()) continue;
        const auto underVirtual = ttyDir.lexically_relative(virtualRoot);
        // A tty under devices/virtual, such as a console or pseudo-terminal, has no hardware and
        // is skipped.
        if (!underVirtual.empty() && *underVirtual.begin() != "..") continue;
        const fs::path device = ResolvedPath(entry / "device");
        // A class entry without a device link is not a port.
        if (device.empty()) continue;

        SerialDevice d;
        d.name = entry.filename().string();
        d.devicePath = (roots.dev / d.name).string();
        const auto chain = Ancestry(device, devicesRoot);
        // An 8250 entry exists for each configured port slot, so one whose UART type is unknown is
        // dropped.
        if (Is8250(chain) && !Has8250Hardware(entry, d.devicePath)) continue;
        d.driver = ClosestDriver(chain);
        d.usb = UsbIdentityOf(chain);
        // The node's resolved path is what the by-id and by-path links are matched against.
        d.realPath = ResolvedPath(d.devicePath).string();
        devices.push_back(std::move(d));
    }

    const auto byId = LinksIn(roots.dev / "serial" / "by-id");
    const auto byPath = LinksIn(roots.dev / "serial" / "by-path");
    for (auto& d : devices) {
        // A node that does not resolve gets no links and no group or access details.
        if (d.realPath.empty()) continue;
        for (const auto& [link, target] : byId)
            if (target == d.realPath) d.byId.push_back(link);
        for (const auto& [link, target] : byPath)
            if (target == d.realPath) d.byPath.push_back(link);
        std::sort(d.byId.begin(), d.byId.end());
        std::sort(d.byPath.begin(), d.byPath.end());

        struct stat st {};
        if (::stat(d.devicePath.c_str(), &st) == 0) {
            d.group = GroupName(st.st_gid);
            // The group may open the node only when it has both read and write permission.
            d.groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
            // Checked with the effective ids (AT_EACCESS); only a permission error counts as
            // denied.
            d.accessDenied = ::faccessat(AT_FDCWD, d.devicePath.c_str(), R_OK | W_OK, AT_EACCESS) != 0 &&
                             (errno == EACCES || errno == EPERM);
        }
    }

    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return NaturalLess(a.name, b.name); });
    return devices;
}

std::string GroupOfNode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    const std::string name = GroupName(st.st_gid);
    // A group known only by its number gives an empty result, the same as a node that cannot be
    // stat'ed.
    return name == std::to_string(st.st_gid) ? std::string() : name;
}

const char* const kTypedDevicePathStart = "/";

// sysfs tells the class of a device node without opening it (opening a
// serial port raises its modem lines); a node that sysfs does not list, a
// pseudo-terminal for one, is asked itself.
TypedPathFault CheckTypedDevicePath(const std::string& path, const DeviceRoots& roots)
{
    if (path.empty() || path.front() != '/') return TypedPathFault::WrongStart;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return TypedPathFault::Missing;
    if (!S_ISCHR(st.st_mode)) return TypedPathFault::NotTerminal;
    std::error_code ec;
    const auto node =
        roots.sys / "dev" / "char" / (std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
    if (fs::exists(node, ec)) {
        const auto subsystem = fs::canonical(node / "subsystem", ec);
        // The node is a terminal when its subsystem link resolves to a directory named "tty".
        return !ec && subsystem.filename() == "tty" ? TypedPathFault::None : TypedPathFault::NotTerminal;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY || errno == EACCES || errno == EPERM ? TypedPathFault::None : TypedPathFault::NotTerminal;
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    // Anything that opens but is not a terminal is rejected.
    return terminal ? TypedPathFault::None : TypedPathFault::NotTerminal;
}

}  // namespace velk
