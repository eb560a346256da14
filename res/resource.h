// SPDX-License-Identifier: MIT
// Numbers of the program's resources and of the main window's controls.
#pragma once

namespace velk {

// ---- resources
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_SENSOR_DIALOG = 102;
inline constexpr int IDD_PORT_MAP = 103;
inline constexpr int IDS_PORT_MAP = 104;
inline constexpr int IDR_MAINFRAME = 128;  // icon
inline constexpr int IDB_CHART = 129;      // chart picture

// ---- system commands of the About and port map entries
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
inline constexpr unsigned IDM_PORT_MAP = 0x0030;

// ---- system commands of the readings' entries (ui/reading_menu.cpp)
inline constexpr unsigned IDM_RECORD_START = 0x0100;
inline constexpr unsigned IDM_RECORD_STOP = 0x0110;
inline constexpr unsigned IDM_COPY_READING = 0x0120;
inline constexpr unsigned IDM_SAVE_CHART = 0x0130;
inline constexpr unsigned IDM_LEVEL_HISTORY = 0x0140;
inline constexpr unsigned IDM_COLORIMETRY = 0x0150;
inline constexpr unsigned IDM_CALIBRATION = 0x0160;

// ---- controls of template 102
inline constexpr int IDC_PORT_SELECTOR = 1000;
inline constexpr int IDC_CONNECT = 1002;
inline constexpr int IDC_DISCONNECT = 1003;
inline constexpr int IDC_BAR_RED = 1004;
inline constexpr int IDC_BAR_GREEN = 1005;
inline constexpr int IDC_BAR_BLUE = 1006;
inline constexpr int IDC_BAR_CLEAR = 1007;
inline constexpr int IDC_RECEIVED = 1009;
inline constexpr int IDC_CAP_RED = 1011;
inline constexpr int IDC_CAP_GREEN = 1012;
inline constexpr int IDC_CAP_BLUE = 1013;
inline constexpr int IDC_CAP_CLEAR = 1014;
inline constexpr int IDC_INT_RED = 1015;
inline constexpr int IDC_INT_GREEN = 1016;
inline constexpr int IDC_INT_BLUE = 1017;
inline constexpr int IDC_INT_CLEAR = 1018;
inline constexpr int IDC_OFFSET_RED = 1019;
inline constexpr int IDC_OFFSET_GREEN = 1020;
inline constexpr int IDC_OFFSET_BLUE = 1021;
inline constexpr int IDC_OFFSET_CLEAR = 1022;
inline constexpr int IDC_LEVEL_RED = 1023;
inline constexpr int IDC_LEVEL_GREEN = 1024;
inline constexpr int IDC_LEVEL_BLUE = 1025;
inline constexpr int IDC_LEVEL_CLEAR = 1026;
inline constexpr int IDC_HUE = 1027;
inline constexpr int IDC_CHART = 1028;
inline constexpr int IDC_LED_SLIDER = 1029;
inline constexpr int IDC_SET_PARAMETERS = 1030;
inline constexpr int IDC_SATURATION = 1031;
inline constexpr int IDC_VALUE = 1032;
inline constexpr int IDC_WHITE_BALANCE = 1033;
inline constexpr int IDC_READ_PARAMETERS = 1034;
inline constexpr int IDC_SPIN_CAP_RED = 1035;  // up-downs 1035 to 1046 follow the edit boxes 1011 to 1022
inline constexpr int IDC_SPIN_OFFSET_CLEAR = 1046;
inline constexpr int IDC_LED_LEVEL = 1047;
inline constexpr int IDC_SENSOR_RESET = 1048;
inline constexpr int IDC_OFFSET_MODE = 1050;

// ---- controls of template 100
inline constexpr int IDC_ABOUT_VERSION = 1051;  // the program's name and version

// ---- controls of template 103, the port map
inline constexpr int IDC_MAP_LINES = 1101;
inline constexpr int IDC_MAP_PORT = 1102;
inline constexpr int IDC_MAP_DEVICE = 1103;
inline constexpr int IDC_MAP_ADD = 1104;
inline constexpr int IDC_MAP_CHANGE = 1105;
inline constexpr int IDC_MAP_REMOVE = 1106;
inline constexpr int IDC_MAP_ADVICE = 1107;

}  // namespace velk
