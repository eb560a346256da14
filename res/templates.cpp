// SPDX-License-Identifier: MIT
// Window templates 102, 100, 103 and the tool windows' 105 to 107, and the
// string table. Positions and sizes are dialog units; the table order is the
// template order, which is also the z-order (first on top), the tab order and
// what makes an up-down's buddy.
#include "res/templates.h"

#include <array>

#include "res/resource.h"

namespace velk {

namespace {

using C = ControlClass;

// Every control style below starts from this: a child of the window, visible once it is created.
// Only the main window's chart placeholder leaves WS_VISIBLE out, and it stays hidden.
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
// Labels centred vertically in their rectangle (SS_CENTERIMAGE), so a 13-unit label lines up with
// the 12-unit edit beside it. WS_GROUP makes each label start a new group, which ends the
// arrow-key group of the control before it.
constexpr std::uint32_t kTextLeft = kChild | WS_GROUP | SS_CENTERIMAGE | SS_LEFT;
// The same with the text also centred across the width, as for the numeric readouts above each
// level bar.
constexpr std::uint32_t kTextCentre = kChild | WS_GROUP | SS_CENTERIMAGE | SS_CENTER;
// Single-line edits with a border and a tab stop. ES_AUTOHSCROLL lets the text run on past the
// edit's width instead of stopping at it.
constexpr std::uint32_t kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// Spin controls. UDS_AUTOBUDDY takes the control just before it in template order as its buddy,
// and UDS_ALIGNRIGHT puts the spin on that buddy's right edge. UDS_SETBUDDYINT writes the position
// into the buddy as an integer, with no thousands separator because of UDS_NOTHOUSANDS. Each
// UpDown row must therefore follow its Edit row directly.
constexpr std::uint32_t kUpDown =
    kChild | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
// Ordinary push buttons that take part in the tab order.
constexpr std::uint32_t kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// The default push button, which Enter presses. Each template here has at most one, and the three
// tool windows have none.
constexpr std::uint32_t kDefButton = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
// Group frames are drawn around the controls inside them. They have no tab stop, so focus never
// lands on them.
constexpr std::uint32_t kGroupBox = kChild | BS_GROUPBOX;
// Level bars: bordered, filling upwards (PBS_VERTICAL) as one continuous block (PBS_SMOOTH).
constexpr std::uint32_t kBar = kChild | WS_BORDER | PBS_VERTICAL | PBS_SMOOTH;
// Top-aligned labels for the tool windows. An '&' in the text marks the mnemonic that moves focus
// to the next tab stop.
constexpr std::uint32_t kText = kChild | WS_GROUP | SS_LEFT;
// With SS_NOPREFIX an '&' in the text is displayed as it stands rather than taken as a mnemonic.
constexpr std::uint32_t kPlainText = kChild | WS_GROUP | SS_LEFT | SS_NOPREFIX;
// Check boxes that toggle their own state on each click (BS_AUTOCHECKBOX).
constexpr std::uint32_t kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// Combo boxes that only offer their list, with no typing. A template height such as 80 is the
// height of the dropped-down list, not of the closed box.
constexpr std::uint32_t kDropList = kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// Report-style list views: one row selected at a time, the selection still shown when focus is
// elsewhere, and headers that are not sort buttons.
constexpr std::uint32_t kTable = kChild | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                 LVS_NOSORTHEADER;
// The history chart is visible and reachable by Tab. The colour diagram uses kChild alone, so Tab
// skips it.
constexpr std::uint32_t kChartArea = kChild | WS_TABSTOP;
// The tool windows resize: their positions below are their first size, and
// each window places its controls again as it grows. A label that gives a
// control its mnemonic comes just before it in template order, even where it
// is drawn elsewhere.
constexpr std::uint32_t kToolWindow =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT;

// clang-format off
constexpr std::array<DialogItem, 69> kSensorItems{{
    {kNoId,  C::Static,   "通信ﾎﾟｰﾄ(&C)",                 7,   7,  49,  12, kTextCentre},
    {1000,   C::ComboBox, "",                             60,   7,  46, 164, kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {1002,   C::Button,   "通信開始(&S)",                123,   7,  44,  16, kDefButton},
    {1003,   C::Button,   "通信切断(&D)",                167,   7,  44,  16, kButton | WS_DISABLED},
    {kNoId,  C::Static,   "[0x06] CAP_RED",              20,  39,  59,  13, kTextLeft},
    {1011,   C::Edit,     "",                            88,  39,  31,  12, kEdit},
    {1035,   C::UpDown,   "Spin1",                      118,  39,   6,  12, kUpDown},
    {kNoId,  C::Static,   "[0x0B][0x0A] INT_RED",       130,  39,  77,  13, kTextLeft},
    {kNoId,  C::Static,   "[0x07] CAP_GREEN",            20,  55,  59,  13, kTextLeft},
    {1012,   C::Edit,     "",                            88,  55,  31,  12, kEdit},
    {1036,   C::UpDown,   "Spin1",                      119,  55,   6,  12, kUpDown},
    {kNoId,  C::Static,   "[0x0D][0x0C] INT_GREEN",     130,  55,  77,  13, kTextLeft},
    {kNoId,  C::Static,   "[0x08] CAP_BLUE",             20,  71,  59,  13, kTextLeft},
    {1013,   C::Edit,     "",                            88,  71,  31,  12, kEdit},
    {1037,   C::UpDown,   "Spin1",                      119,  72,   6,  12, kUpDown},
    {kNoId,  C::Static,   "[0x0F][0x0E] INT_BLUE",      130,  71,  77,  13, kTextLeft},
    {kNoId,  C::Static,   "[0x09] CAP_CLEAR",            20,  87,  59,  13, kTextLeft},
    {1014,   C::Edit,     "",                            88,  87,  31,  12, kEdit},
    {1038,   C::UpDown,   "Spin1",                      119,  87,   6,  12, kUpDown},
    {kNoId,  C::Static,   "[0x11][0x10] INT_CLEAR",     130,  87,  77,  13, kTextLeft},
    {1015,   C::Edit,     "",                           213,  39,  31,  12, kEdit},
    {1039,   C::UpDown,   "Spin1",                      244,  40,   6,  12, kUpDown},
    {kNoId,  C::Static,   "[0x48] OFFSET_RED",          254,  39,  71,  13, kTextLeft},
    {1016,   C::Edit,     "",                           213,  55,  31,  12, kEdit},
    {1040,   C::UpDown,   "Spin1",                      244,  56,   6,  12, kUpDown},
    {kNoId,  C::Static,   "[0x49] OFFSET_GREEN",        254,  55,  71,  13, kTextLeft},
    {1017,   C::Edit,     "",                           213,  71,  31,  12, kEdit},
    {1041,   C::UpDown,   "Spin1",                      244,  73,   6,  12, kUpDown},
    {kNoId,  C::Static,   "[0x4A] OFFSET_BLUE",         254,  71,  71,  13, kTextLeft},
    {1018,   C::Edit,     "",                           213,  87,  31,  12, kEdit},
    {1042,   C::UpDown,   "Spin1",                      244,  87,   6,  12, kUpDown},
    {kNoId,  C::Static,   "[0x4B] OFFSET_CLEAR",        254,  87,  71,  13, kTextLeft},
    {1019,   C::Edit,     "",                           330,  39,  31,  12, kEdit},
    {1043,   C::UpDown,   "Spin1",                      361,  40,   6,  12, kUpDown},
    {1020,   C::Edit,     "",                           330,  55,  31,  12, kEdit},
    {1044,   C::UpDown,   "Spin1",                      361,  55,   6,  12, kUpDown},
    {1021,   C::Edit,     "",                           330,  71,  31,  12, kEdit},
    {1045,   C::UpDown,   "Spin1",                      361,  71,   6,  12, kUpDown},
    {1022,   C::Edit,     "",                           330,  87,  31,  12, kEdit},
    {1046,   C::UpDown,   "Spin1",                      361,  87,   6,  12, kUpDown},
    {1009,   C::Static,   "受信ﾃﾞｰﾀがここに表示されます", 20, 107, 152,  12, kTextLeft},
    {1033,   C::Button,   "ﾎﾜｲﾄﾊﾞﾗﾝｽ調整(&W)",           188, 106,  67,  16, kButton | WS_DISABLED},
    {1034,   C::Button,   "ﾊﾟﾗﾒｰﾀを読取(&R)",            255, 106,  56,  16, kButton | WS_DISABLED},
    {1030,   C::Button,   "ﾊﾟﾗﾒｰﾀを設定(&A)",            311, 106,  56,  16, kButton | WS_DISABLED},
    {1050,   C::Button,   "ｵﾌｾｯﾄﾓｰﾄﾞ(&O)",               272, 129,  48,  16, kChild | WS_TABSTOP | WS_DISABLED | BS_AUTOCHECKBOX | BS_PUSHLIKE},
    {1048,   C::Button,   "ｾﾝｻﾘｾｯﾄ(&D)",                 320, 129,  47,  16, kButton | WS_DISABLED},
    {kNoId,  C::Button,   "ｾﾝｻ･ﾊﾟﾗﾒｰﾀ [ﾚｼﾞｽﾀｱﾄﾞﾚｽ]",      7,  25, 365, 101, kGroupBox},
    {1047,   C::Static,   "0",                          137, 157,  16,  10, kTextCentre},
    {kNoId,  C::Button,   "白色LED",                      7, 139, 150,  38, kGroupBox},
    {1029,   C::Trackbar, "Slider1",                     11, 150, 120,  22, kChild | WS_TABSTOP | TBS_BOTH},
    {kNoId,  C::Static,   "HSV色空間",                  172, 130,  43,   9, kTextCentre},
    {kNoId,  C::Button,   "検出ﾚﾍﾞﾙ",                     7, 188, 150, 204, kGroupBox},
    {kNoId,  C::Static,   "RED",                         16, 205,  23,   9, kTextCentre},
    {1023,   C::Static,   "0",                           16, 218,  23,   9, kTextCentre},
    {1004,   C::ProgressBar, "Progress1",                19, 232,  17, 147, kBar},
    {kNoId,  C::Static,   "GREEN",                       52, 205,  23,   9, kTextCentre},
    {1024,   C::Static,   "0",                           52, 218,  23,   9, kTextCentre},
    {1005,   C::ProgressBar, "Progress1",                55, 232,  17, 147, kBar},
    {kNoId,  C::Static,   "BLUE",                        88, 205,  23,   9, kTextCentre},
    {1025,   C::Static,   "0",                           88, 218,  23,   9, kTextCentre},
    {1006,   C::ProgressBar, "Progress1",                91, 232,  17, 147, kBar},
    {kNoId,  C::Static,   "CLEAR",                      124, 205,  23,   9, kTextCentre},
    {1026,   C::Static,   "0",                          124, 218,  23,   9, kTextCentre},
    {1007,   C::ProgressBar, "Progress1",               127, 232,  17, 148, kBar},
    {1027,   C::Static,   "H:000",                      193, 142,  19,   9, kTextLeft},
    {1031,   C::Static,   "S:000",                      193, 152,  19,   9, kTextLeft},
    {1032,   C::Static,   "V:000",                      193, 162,  19,   9, kTextLeft},
    // The chart's placeholder: never shown; only its top-left corner is used.
    {1028,   C::Static,   "",                           166, 173, 206, 219, WS_CHILD | SS_BITMAP},
    {IDOK,   C::Button,   "終了(&X)",                   322,   7,  50,  14, kButton},
}};

// The icon item's text "#128" names an icon resource by number. SS_ICON sizes the control to the
// icon, so its 20 by 21 is only a starting size. Apart from OK, only the version line has an id,
// so it is the only label here the program can reach by id.
constexpr std::array<DialogItem, 6> kAboutItems{{
    {kNoId,  C::Static,   "#128",                         7,   7,  20,  21, kChild | SS_ICON},  // IDR_MAINFRAME
    {kNoId,  C::Static,   "VELK ｶﾗｰｾﾝｻ評価ﾎﾞｰﾄﾞ\nVELK-C4-M210 実験用ﾌﾟﾛｸﾞﾗﾑ",
                                                         46,   7, 165,  17, kChild | WS_GROUP | SS_LEFT | SS_NOPREFIX},
    {kNoId,  C::Static,   "Copyright (C) 2026 the velk authors",
                                                         47,  28, 142,   8, kChild | WS_GROUP | SS_LEFT},
    {IDOK,   C::Button,   "OK",                          92,  98,  50,  14, kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {kNoId,  C::Static,   "velk の作者による独立したｿﾌﾄｳｪｱです。\nｾﾝｻﾁｯﾌﾟのﾒｰｶｰは一切関与していません。\nC++20 と Qt 6 で作られています。",
                                                         28,  45, 188,  34, kChild | WS_GROUP | SS_LEFT},
    {IDC_ABOUT_VERSION, C::Static, "velk",               72,  85,  90,   8, kChild | WS_GROUP | SS_LEFT},
}};
// Which device each COMn names: the lines of [Ports], the present devices to
// pick from, and the advice for a device the user may not open.
constexpr std::array<DialogItem, 11> kPortMapItems{{
    {kNoId,  C::Static,   "COMﾎﾟｰﾄとﾃﾞﾊﾞｲｽの割当て(&L)",    7,   7, 200,  10, kTextLeft},
    {1101,   C::ListBox,  "",                              7,  19, 286,  92, kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY},
    {kNoId,  C::Static,   "ﾎﾟｰﾄ(&P)",                     7, 118,  30,  12, kTextLeft},
    {1102,   C::ComboBox, "",                             40, 117,  50, 120, kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {kNoId,  C::Static,   "ﾃﾞﾊﾞｲｽ(&E)",                   96, 118,  36,  12, kTextLeft},
    {1103,   C::ComboBox, "",                            134, 117, 159, 100, kChild | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP | CBS_AUTOHSCROLL},
    {1104,   C::Button,   "追加(&A)",                      7, 136,  50,  14, kButton},
    {1105,   C::Button,   "変更(&M)",                     61, 136,  50,  14, kButton},
    {1106,   C::Button,   "削除(&R)",                    115, 136,  50,  14, kButton},
    {IDCANCEL, C::Button, "閉じる",                      243, 136,  50,  14, kDefButton},
    {1107,   C::Static,   "",                              7, 156, 286,  32, kChild | WS_GROUP | SS_LEFT | SS_NOPREFIX},
}};
// The std::array tables above state their counts (69, 6, 11), which must match their rows; this
// table and the next two take their length from their rows. The cursor label comes before the
// chart, so its mnemonic moves focus to the chart, which is drawn above it. The seven trace boxes
// are 40 wide and sit 42 apart, so the last starts at 30 + 6 × 42 = 282.
constexpr DialogItem kHistoryItems[] = {
    {kNoId,  C::Static,   "表示幅(&W):",                  7,   8,  40,  10, kText},
    {IDC_HIST_SPAN, C::ComboBox, "",                     48,   6,  44,  80, kDropList},
    {kNoId,  C::Static,   "縦軸(&A):",                  100,   8,  34,  10, kText},
    {IDC_HIST_SCALE, C::ComboBox, "",                   134,   6,  40,  60, kDropList},
    {IDC_HIST_PAUSE, C::Button, "一時停止(&P)",         184,   7,  58,  12, kCheck},
    {IDC_HIST_RELATIVE, C::Button, "基準比で表示(&L)",  248,   7,  80,  12, kCheck},
    {kNoId,  C::Static,   "表示:",                        7,  24,  22,  10, kText},
    // The traces' names and colours come from the channels.
    {1205,   C::Button,   "",                            30,  23,  40,  12, kCheck},
    {1206,   C::Button,   "",                            72,  23,  40,  12, kCheck},
    {1207,   C::Button,   "",                           114,  23,  40,  12, kCheck},
    {1208,   C::Button,   "",                           156,  23,  40,  12, kCheck},
    {1209,   C::Button,   "",                           198,  23,  40,  12, kCheck},
    {1210,   C::Button,   "",                           240,  23,  40,  12, kCheck},
    {1211,   C::Button,   "",                           282,  23,  40,  12, kCheck},
    {IDC_HIST_CURSOR_LABEL, C::Static, "ｶｰｿﾙ(&K):",                    7, 243,  36,  10, kText},
    {IDC_HIST_CHART, C::ChartArea, "ﾚﾍﾞﾙ履歴のﾁｬｰﾄ",      7,  39, 420, 200, kChartArea},
    {IDC_HIST_CURSOR, C::Static, "",                     45, 243, 382,  10, kPlainText},
    {IDC_HIST_STATS_CAPTION, C::Static, "",               7, 256, 420,  10, kPlainText},
    {IDC_HIST_STATS_LABEL, C::Static, "統計(&I):",                    7, 267,  40,  10, kText},
    {IDC_HIST_STATS, C::ListView, "",                     7, 278, 420,  90, kTable},
    {IDC_HIST_COUNT_LABEL, C::Static, "基準の数(&N):",                7, 374,  48,  10, kText},
    {IDC_HIST_REF_COUNT, C::Edit, "",                    56, 372,  40,  12, kEdit},
    {IDC_HIST_REF_SPIN, C::UpDown, "",                   96, 372,   8,  12, kUpDown},
    {IDC_HIST_TAKE_REF, C::Button, "基準に設定(&T)",    104, 371,  60,  14, kButton},
    {IDC_HIST_SAVE_REF, C::Button, "基準を保存(&S)...", 168, 371,  64,  14, kButton},
    {IDC_HIST_LOAD_REF, C::Button, "基準を読込(&O)...", 236, 371,  64,  14, kButton},
    {IDC_HIST_REF_TEXT, C::Static, "",                  304, 373, 123,  10, kPlainText},
    {IDC_HIST_EXPORT_CSV, C::Button, "CSV出力(&E)...",    7, 389,  60,  14, kButton},
    {IDC_HIST_SAVE_CHART, C::Button, "ﾁｬｰﾄを保存(&G)...", 71, 389,  68,  14, kButton},
};

// The diagram's right edge, 163 + 256 = 419, leaves a 7-unit margin in the 426-wide window, the
// same as the left column's x of 7. The averaging spin takes the edit just before it as its buddy,
// so the two rows must stay adjacent. The unload button starts disabled.
constexpr DialogItem kColourItems[] = {
    {IDC_COLOUR_LOAD, C::Button, "校正ﾌｧｲﾙを読込(&O)...",  7,   7,  84,  14, kButton},
    {IDC_COLOUR_UNLOAD, C::Button, "校正解除(&R)",       95,   7,  52,  14, kButton | WS_DISABLED},
    {IDC_COLOUR_CALIBRATION, C::Static, "校正: なし",   153,   9, 230,  10, kPlainText},
    {IDC_COLOUR_STATUS, C::Static, "",                    7,  25, 412,  20, kPlainText},
    {kNoId,  C::Static,   "測色値(&V):",                  7,  49,  60,  10, kText},
    {IDC_COLOUR_VALUES, C::ListView, "",                  7,  60, 150, 190, kTable},
    {IDC_COLOUR_AVERAGE_LABEL, C::Static, "平均(&N):",    7, 258,  34,  10, kText},
    {IDC_COLOUR_AVERAGE, C::Edit, "",                    42, 256,  30,  12, kEdit},
    {IDC_COLOUR_AVERAGE_SPIN, C::UpDown, "",             72, 256,   8,  12, kUpDown},
    {IDC_COLOUR_AVERAGE_UNIT, C::Static, "回",           84, 258,  20,  10, kPlainText},
    {IDC_COLOUR_DIAGRAM, C::ChartArea, "色度図",        163,  49, 256, 264, kChild},
};

// Each value label sits directly before its edit, so the ids interleave: label 1406 goes with edit
// 1409, 1407 with 1410 and 1408 with 1411. The sample-count spin follows its edit as its buddy.
// The model combo ends at 341 + 86 = 427, which leaves 7 units in the 434-wide window.
constexpr DialogItem kCalibrationItems[] = {
    {kNoId,  C::Static,   "基準(&L):",                    7,   7,  40,  10, kText},
    {IDC_CAL_TABLE, C::ListView, "",                      7,  18, 420, 190, kTable},
    {IDC_CAL_FIT, C::Static, "",                          7, 212, 420,  20, kPlainText},
    {IDC_CAL_STATUS, C::Static, "",                       7, 234, 420,  20, kPlainText},
    {IDC_CAL_NAME_LABEL, C::Static, "名前(&N):",                    7, 260,  30,  10, kText},
    {IDC_CAL_NAME, C::Edit, "",                          38, 258, 170,  12, kEdit},
    {IDC_CAL_KIND_LABEL, C::Static, "種類(&T):",                  216, 260,  30,  10, kText},
    {IDC_CAL_KIND, C::ComboBox, "",                     248, 258,  90,  60, kDropList},
    // The values' names follow the kind: X, Y, Z or x, y, lux.
    {1406,   C::Static,   "",                             7, 276,  30,  10, kText},
    {1409,   C::Edit,     "",                            38, 274,  60,  12, kEdit},
    {1407,   C::Static,   "",                           106, 276,  30,  10, kText},
    {1410,   C::Edit,     "",                           138, 274,  60,  12, kEdit},
    {1408,   C::Static,   "",                           206, 276,  30,  10, kText},
    {1411,   C::Edit,     "",                           238, 274,  60,  12, kEdit},
    {IDC_CAL_SAMPLES_LABEL, C::Static, "測定回数(&R):",                7, 294,  48,  10, kText},
    {IDC_CAL_SAMPLES, C::Edit, "",                       56, 292,  36,  12, kEdit},
    {IDC_CAL_SAMPLES_SPIN, C::UpDown, "",                92, 292,   8,  12, kUpDown},
    {IDC_CAL_MEASURE, C::Button, "測定(&M)",            100, 291,  50,  14, kButton},
    {IDC_CAL_ADD, C::Button, "追加(&A)",                154, 291,  50,  14, kButton},
    {IDC_CAL_CHANGE, C::Button, "変更(&E)",             208, 291,  50,  14, kButton},
    {IDC_CAL_REMOVE, C::Button, "削除(&D)",             262, 291,  50,  14, kButton},
    {IDC_CAL_IMPORT, C::Button, "CSV読込(&I)...",         7, 309,  56,  14, kButton},
    {IDC_CAL_FIT_BUTTON, C::Button, "計算(&C)",          67, 309,  56,  14, kButton},
    {IDC_CAL_LOAD, C::Button, "読込(&O)...",            127, 309,  56,  14, kButton},
    {IDC_CAL_SAVE, C::Button, "保存(&S)...",            187, 309,  56,  14, kButton},
    {IDC_CAL_USE, C::Button, "使用(&U)",                247, 309,  56,  14, kButton},
    {IDC_CAL_MODEL_LABEL, C::Static, "ﾓﾃﾞﾙ(&G):",       310, 311,  30,  10, kText},
    {IDC_CAL_MODEL, C::ComboBox, "",                    341, 309,  86,  80, kDropList},
};
// clang-format on

constexpr StringResource kStrings[] = {
    {IDS_ABOUTBOX, "VELK のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
    {IDS_PORT_MAP, "ﾎﾟｰﾄ設定(&P)..."},
    {AFX_IDP_FAILED_TO_LAUNCH_HELP, "ﾍﾙﾌﾟの起動に失敗しました。"},
};

}  // namespace

// The main window is the only template with WS_VISIBLE, so it shows itself when created, and
// WS_EX_APPWINDOW gives it a taskbar button. DS_SETFONT makes the 9-point face apply. Dialog units
// scale with that font, so changing the face or the size moves every control.
const DialogTemplate kSensorDialogTemplate{
    IDD_SENSOR_DIALOG, "VELK-C4-M210ｻﾝﾌﾟﾙ", 0, 0, 379, 399,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, WS_EX_APPWINDOW,
    9, "ＭＳ Ｐゴシック", kSensorItems};

// Uses the main window's fixed modal frame but without WS_VISIBLE, so it appears only when shown.
const DialogTemplate kAboutDialogTemplate{
    IDD_ABOUTBOX, "このｿﾌﾄについて", 0, 0, 235, 119,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0,
    9, "ＭＳ Ｐゴシック", kAboutItems};

// The width 300 keeps 7 units on both sides of the 286-wide list: 7 + 286 + 7 = 300.
const DialogTemplate kPortMapDialogTemplate{
    IDD_PORT_MAP, "ﾎﾟｰﾄ設定", 0, 0, 300, 196,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0,
    9, "ＭＳ Ｐゴシック", kPortMapItems};

// The three tool windows share kToolWindow: resizable frames with minimise and maximise boxes and
// no WS_VISIBLE. A width of 434 keeps the 420-wide chart 7 units from each side.
const DialogTemplate kHistoryWindowTemplate{
    IDD_LEVEL_HISTORY, "ﾚﾍﾞﾙ履歴", 0, 0, 434, 410, kToolWindow, 0, 9, "ＭＳ Ｐゴシック", kHistoryItems};

// A height of 320 keeps the diagram's bottom, 49 + 264 = 313, 7 units above the edge.
const DialogTemplate kColourWindowTemplate{
    IDD_COLORIMETRY, "測色", 0, 0, 426, 320, kToolWindow, 0, 9, "ＭＳ Ｐゴシック", kColourItems};

// A height of 330 leaves 7 units below the last button row, which ends at 309 + 14 = 323.
const DialogTemplate kCalibrationWindowTemplate{
    IDD_CALIBRATION, "校正", 0, 0, 434, 330, kToolWindow, 0, 9, "ＭＳ Ｐゴシック", kCalibrationItems};

namespace {
// FindDialogTemplate searches in this order, so if two templates had the same id, the first would
// win.
const DialogTemplate* const kTemplates[] = {&kSensorDialogTemplate, &kAboutDialogTemplate, &kPortMapDialogTemplate,
                                             &kHistoryWindowTemplate, &kColourWindowTemplate, &kCalibrationWindowTemplate};
}

// A view of a static table of six entries: it is never empty and stays valid for the whole run.
std::span<const DialogTemplate* const> DialogTemplates() { return kTemplates; }

// The three strings, in the order written, valid for the whole run.
std::span<const StringResource> StringTable() { return kStrings; }

const DialogTemplate* FindDialogTemplate(int id)
{
    // A linear search over the six templates that returns the first whose id matches.
    for (const DialogTemplate* t : kTemplates)
        if (t->id == id) return t;
    // An id that no template carries gives null, so callers must check.
    return nullptr;
}

const char* FindStringResource(int id)
{
    // A linear search over the string table that returns the first match. The text is UTF-8 and
    // static.
    for (const auto& s : kStrings)
        if (s.id == id) return s.text;
    // Returns null for an unknown id. No entry holds an empty string.
    return nullptr;
}

}  // namespace velk
