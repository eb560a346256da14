// SPDX-License-Identifier: MIT
// Numbers of the program's resources and of the main window's controls.
#pragma once

namespace velk {

// ---- resources
inline constexpr int IDD_ABOUTBOX = 100;
// A string id, registered through the string table rather than as a template.
inline constexpr int IDS_ABOUTBOX = 101;
// A template number. Its help context is HID_BASE_RESOURCE plus it: 0x20000 + 102 = 0x20066.
inline constexpr int IDD_SENSOR_DIALOG = 102;
inline constexpr int IDD_PORT_MAP = 103;
inline constexpr int IDS_PORT_MAP = 104;
// Templates 105 to 107 own the control blocks starting at 1201, 1301 and 1401 below.
inline constexpr int IDD_LEVEL_HISTORY = 105;
inline constexpr int IDD_COLORIMETRY = 106;
inline constexpr int IDD_CALIBRATION = 107;
// RegisterResources registers it with MakeIconPixels, the 16 x 16 striped icon.
inline constexpr int IDR_MAINFRAME = 128;  // icon
// Registered with MakeChartPixels, a 360 x 328 picture.
inline constexpr int IDB_CHART = 129;      // chart picture

// ---- system commands of the About and port map entries
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
// Each IDM_ value is a multiple of 16, so its low four bits, which belong to the window system,
// stay zero: 0x0030 & 0xF = 0.
inline constexpr unsigned IDM_PORT_MAP = 0x0030;

// ---- system commands of the readings' entries (ui/reading_menu.cpp)
inline constexpr unsigned IDM_RECORD_START = 0x0100;
// The readings' entries also step by 0x10, and a new one must keep the low four bits clear.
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
// The bar ids run red, green, blue, clear, and the groups below keep the same channel order.
inline constexpr int IDC_BAR_RED = 1004;
inline constexpr int IDC_BAR_GREEN = 1005;
inline constexpr int IDC_BAR_BLUE = 1006;
inline constexpr int IDC_BAR_CLEAR = 1007;
inline constexpr int IDC_RECEIVED = 1009;
// CAP, INT, OFFSET and LEVEL each hold four consecutive ids in channel order, so a channel's id is
// the group's first plus its index: IDC_OFFSET_BLUE = 1019 + 2.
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
// The last up-down is 1022 + 24: each up-down is its edit box's id plus 24, e.g. 1015 + 24 = 1039.
inline constexpr int IDC_SPIN_OFFSET_CLEAR = 1046;
inline constexpr int IDC_LED_LEVEL = 1047;
inline constexpr int IDC_SENSOR_RESET = 1048;
inline constexpr int IDC_OFFSET_MODE = 1050;

// ---- controls of template 100
inline constexpr int IDC_ABOUT_VERSION = 1051;  // the program's name and version

// ---- controls of template 103, the port map
inline constexpr int IDC_MAP_LINES = 1101;
// The port map's controls start at 1101, clear of the main dialog's 1000 to 1050 and the history's
// block from 1201.
inline constexpr int IDC_MAP_PORT = 1102;
inline constexpr int IDC_MAP_DEVICE = 1103;
inline constexpr int IDC_MAP_ADD = 1104;
inline constexpr int IDC_MAP_CHANGE = 1105;
inline constexpr int IDC_MAP_REMOVE = 1106;
inline constexpr int IDC_MAP_ADVICE = 1107;

// ---- controls of template 105, the level history
inline constexpr int IDC_HIST_SPAN = 1201;
inline constexpr int IDC_HIST_SCALE = 1202;
inline constexpr int IDC_HIST_PAUSE = 1203;
inline constexpr int IDC_HIST_RELATIVE = 1204;
inline constexpr int IDC_HIST_TRACE_FIRST = 1205;  // a check box per channel, 1205 to 1211 in channel order
// The chart follows the last trace box (1205 + 6 = 1211), so a further channel's box would land on
// 1212 unless the later ids move.
inline constexpr int IDC_HIST_CHART = 1212;
inline constexpr int IDC_HIST_CURSOR = 1213;
inline constexpr int IDC_HIST_STATS_CAPTION = 1214;
inline constexpr int IDC_HIST_STATS = 1215;
inline constexpr int IDC_HIST_REF_COUNT = 1216;
inline constexpr int IDC_HIST_REF_SPIN = 1217;
inline constexpr int IDC_HIST_TAKE_REF = 1218;
inline constexpr int IDC_HIST_SAVE_REF = 1219;
inline constexpr int IDC_HIST_LOAD_REF = 1220;
inline constexpr int IDC_HIST_REF_TEXT = 1221;
inline constexpr int IDC_HIST_EXPORT_CSV = 1222;
inline constexpr int IDC_HIST_SAVE_CHART = 1223;
// labels that move as the window grows
inline constexpr int IDC_HIST_CURSOR_LABEL = 1224;
inline constexpr int IDC_HIST_STATS_LABEL = 1225;
inline constexpr int IDC_HIST_COUNT_LABEL = 1226;

// ---- controls of template 106, the colorimetry
inline constexpr int IDC_COLOUR_LOAD = 1301;
inline constexpr int IDC_COLOUR_UNLOAD = 1302;
inline constexpr int IDC_COLOUR_CALIBRATION = 1303;
inline constexpr int IDC_COLOUR_STATUS = 1304;
inline constexpr int IDC_COLOUR_VALUES = 1305;
inline constexpr int IDC_COLOUR_DIAGRAM = 1306;
inline constexpr int IDC_COLOUR_AVERAGE_LABEL = 1307;
inline constexpr int IDC_COLOUR_AVERAGE = 1308;
inline constexpr int IDC_COLOUR_AVERAGE_SPIN = 1309;
inline constexpr int IDC_COLOUR_AVERAGE_UNIT = 1310;

// ---- controls of template 107, the calibration
inline constexpr int IDC_CAL_TABLE = 1401;
inline constexpr int IDC_CAL_FIT = 1402;
inline constexpr int IDC_CAL_STATUS = 1403;
inline constexpr int IDC_CAL_NAME = 1404;
inline constexpr int IDC_CAL_KIND = 1405;
inline constexpr int IDC_CAL_VALUE_LABEL1 = 1406;  // label and edit pairs: 1406/1409, 1407/1410, 1408/1411
// The first value edit. The second and third are 1410 and 1411, each its label's id plus 3, so
// IDC_CAL_SAMPLES at 1412 follows directly.
inline constexpr int IDC_CAL_VALUE1 = 1409;
inline constexpr int IDC_CAL_SAMPLES = 1412;
inline constexpr int IDC_CAL_SAMPLES_SPIN = 1413;
inline constexpr int IDC_CAL_MEASURE = 1414;
inline constexpr int IDC_CAL_ADD = 1415;
inline constexpr int IDC_CAL_CHANGE = 1416;
inline constexpr int IDC_CAL_REMOVE = 1417;
inline constexpr int IDC_CAL_IMPORT = 1418;
inline constexpr int IDC_CAL_FIT_BUTTON = 1419;
inline constexpr int IDC_CAL_LOAD = 1420;
inline constexpr int IDC_CAL_SAVE = 1421;
inline constexpr int IDC_CAL_USE = 1422;
// labels that move as the window grows
inline constexpr int IDC_CAL_NAME_LABEL = 1423;
inline constexpr int IDC_CAL_KIND_LABEL = 1424;
inline constexpr int IDC_CAL_SAMPLES_LABEL = 1425;
inline constexpr int IDC_CAL_MODEL_LABEL = 1426;
// Pairs with its label at 1426 and is the highest id in this header.
inline constexpr int IDC_CAL_MODEL = 1427;

}  // namespace velk
