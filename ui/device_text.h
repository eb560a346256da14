// SPDX-License-Identifier: MIT
// Ports and devices in the window's language. The session and the device
// list word their texts in English for velk-cli; the window words each
// category itself and quotes only names, numbers and the board's answer.
#pragma once

#include <string>
#include <vector>

#include "device/serial_devices.h"
#include "sensor/board_session.h"

namespace velk {

// "COMn (device): why", or "COMn: why" when the port maps to no device.
// `devices` names the group of a device the user may not open.
std::string FailureText(int port, const SessionError& error, const std::vector<SerialDevice>& devices);

// What to do about a device the user may not open, owned by `group` (empty:
// not known).
std::string AccessAdviceText(const std::string& group);

// What a USB adapter says of itself: "0403:6001 FTDI FT232R USB UART,
// ｼﾘｱﾙ番号 A1B2, ｲﾝﾀｰﾌｪｰｽ 00"; empty for a device that is not USB.
std::string UsbText(const SerialDevice& device);

// One line: "ttyUSB0 (/dev/serial/by-id/...) " and the USB text or the driver.
std::string DescribeDevice(const SerialDevice& device);

}  // namespace velk
