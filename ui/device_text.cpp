// SPDX-License-Identifier: MIT
#include "ui/device_text.h"

#include "device/port_map.h"

namespace velk {

namespace {

// The group that owns the node, for a device the enumeration did not list.
std::string GroupOf(const std::string& path, const std::vector<SerialDevice>& devices)
{
    // A listed device's own group wins; a listed device with an empty group, like one not listed
    // at all, falls through to GroupOfNode, which is asked about the node's path.
    if (const SerialDevice* device = FindDevice(devices, path); device != nullptr && !device->group.empty())
        return device->group;
    return GroupOfNode(path);
}

std::string Why(const SessionError& e, const std::vector<SerialDevice>& devices)
{
    // Each failure kind has its own wording; Ok, and any value the switch does not name, fall out
    // of it to the generic text at the end.
    switch (e.result) {
    case SessionResult::Ok: break;
    case SessionResult::NoDevice: return "ﾃﾞﾊﾞｲｽが割り当てられていません (ﾎﾟｰﾄ設定で割り当ててください)";
    case SessionResult::Absent: return "ﾃﾞﾊﾞｲｽがありません";
    case SessionResult::Busy:
        // The session's detail, when present, is quoted in parentheses; an empty detail gives the
        // shorter text.
        return e.detail.empty() ? "他のﾌﾟﾛｸﾞﾗﾑが使用中です" : "他のﾌﾟﾛｸﾞﾗﾑ (" + e.detail + ") が使用中です";
    case SessionResult::Permission:
        // The advice depends on the group found for the failing path, so the device list is needed
        // here and not just the error.
        return "ｵｰﾌﾟﾝする権限がありません。" + AccessAdviceText(GroupOf(e.devicePath, devices));
    case SessionResult::NotATerminal: return "端末ではありません";
    // The system error number is shown as a decimal, since no text for it is carried in the error.
    case SessionResult::IoError: return "入出力ｴﾗｰです (ｴﾗｰ番号 " + std::to_string(e.error) + ")";
    case SessionResult::NoHandshake: return "VELKｾﾝｻﾎﾞｰﾄﾞではない応答です: \"" + e.detail + "\"";
    case SessionResult::TimedOut: return "\"$ACV\" に応答がありません";
    case SessionResult::LinkLost: return "応答を待つ間に接続が切れました";
    }
    return "ｵｰﾌﾟﾝできません";
}

}  // namespace

std::string AccessAdviceText(const std::string& group)
{
    // Root's group is no group to join: the node's permissions are what to change.
    if (group == "root") return "ﾃﾞﾊﾞｲｽの権限を見直してください (所有ｸﾞﾙｰﾌﾟは root です)。";
    // An unknown (empty) group is worded as dialout; the name appears twice, in the instruction
    // and in the usermod command.
    const std::string g = group.empty() ? "dialout" : group;
    return "ｸﾞﾙｰﾌﾟ " + g + " に参加し (sudo usermod -aG " + g + " $USER)、ﾛｸﾞｲﾝし直してください。";
}

std::string FailureText(int port, const SessionError& error, const std::vector<SerialDevice>& devices)
{
    // The device path is added in parentheses only when the error carries one, so a port that maps
    // to no device reads "name: why".
    return PortName(port) + (error.devicePath.empty() ? "" : " (" + error.devicePath + ")") + ": " +
           Why(error, devices);
}

std::string UsbText(const SerialDevice& device)
{
    // A device without USB identity gives an empty string, which DescribeDevice never calls for.
    if (!device.usb) return {};
    const UsbIdentity& usb = *device.usb;
    // Vendor and product ids always lead; each optional field after them is appended only when not
    // empty, so missing fields leave no stray separators.
    std::string out = usb.vendorId + ":" + usb.productId;
    if (!usb.manufacturer.empty()) out += " " + usb.manufacturer;
    if (!usb.product.empty()) out += " " + usb.product;
    if (!usb.serial.empty()) out += ", ｼﾘｱﾙ番号 " + usb.serial;
    if (!usb.interfaceNumber.empty()) out += ", ｲﾝﾀｰﾌｪｰｽ " + usb.interfaceNumber;
    return out;
}

std::string DescribeDevice(const SerialDevice& device)
{
    std::string out = device.name;
    // This compares addresses: the preferred path is added only when PreferredPath returns a
    // member other than devicePath, so the node's own path is never repeated after its name.
    if (&device.PreferredPath() != &device.devicePath) out += " (" + device.PreferredPath() + ")";
    // At most one detail follows: the USB identity first, else the description, else the driver.
    if (device.usb) out += " " + UsbText(device);
    else if (!device.description.empty()) out += " " + device.description;
    else if (!device.driver.empty()) out += " " + device.driver;
    return out;
}

}  // namespace velk
