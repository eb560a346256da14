// SPDX-License-Identifier: MIT
// One reading as the board session hands it on: what arrived, what the
// arithmetic made of it, and what a window shows. Every front end and every
// file format takes its readings in this one shape.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "colour/calibration.h"
#include "colour/hsv.h"
#include "device/framing.h"

namespace velk {

// A reading through a calibration: its colour, or nothing when it was taken
// under other conditions than the calibration's.
// Of a record that stands for several readings averaged: how many, and the
// sample standard deviation of a single reading for each calibrated value in
// the order of kCalibratedFieldNames (X … b); nullopt where a value is
// undefined or fewer than two readings had it.
inline constexpr int kSpreadValueCount = 10;
struct CalibratedSpread {
    int readings = 1;
    std::array<std::optional<double>, kSpreadValueCount> deviation;
};

struct CalibratedFields {
    bool calibrated = false;
    CalibratedColour colour;  // only when calibrated
    std::optional<CalibratedSpread> spread;  // only for an average
};

struct ReadingRecord {
    std::chrono::system_clock::time_point time;  // when the line was read
    // The port it came from, in a run of several boards (the port as given,
    // or COMn); the files then carry it after the time.
    std::optional<std::string> board;
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;        // as received
    std::int32_t blueGained = 0;  // B': after the blue gain; what the window shows as blue
    std::int32_t clear = 0;
    Hsv hsv;             // full precision, from red, green and B'
    HsvDisplay display;  // hue, saturation x 100, value x 100 as the window shows them
    // Present while a calibration is in use; the files then carry its fields.
    std::optional<CalibratedFields> calibration;

    // The levels as the window shows them: blue after its gain.
    Levels Shown() const { return {red, green, blueGained, clear}; }
};

// The names of a record's fields, in order: the CSV header and the JSON keys.
inline constexpr const char* kRecordFieldNames[] = {
    "time", "red", "green", "blue", "blue_gained", "clear", "hue", "saturation", "value",
    "hue_shown", "saturation_shown", "value_shown"};
inline constexpr int kRecordFieldCount = 12;
// The field after the time in a record of several boards' run.
inline constexpr const char* kBoardFieldName = "board";
// Then, while a calibration is in use: CIE XYZ, xy, the correlated colour
// temperature and Duv, CIELAB, and whether the reading was calibrated.
inline constexpr const char* kCalibratedFieldNames[] = {"X", "Y", "Z", "x", "y", "cct", "duv", "L", "a", "b",
                                                        "calibrated"};
inline constexpr int kCalibratedFieldCount = 11;
// Then, for records that each stand for several readings: how many, and the
// spread of a single one.
inline constexpr const char* kSpreadFieldNames[] = {"readings", "X_sd", "Y_sd", "Z_sd", "x_sd", "y_sd",
                                                    "cct_sd", "duv_sd", "L_sd", "a_sd", "b_sd"};
inline constexpr int kSpreadFieldCount = 11;

// The blue gain and the colour conversion applied to one parsed line.
ReadingRecord MakeReadingRecord(const Levels& reading, std::chrono::system_clock::time_point time);

// The raw levels as a calibration takes them: red, green, blue before its
// gain, clear.
inline RawLevels CalibrationLevels(const ReadingRecord& r)
{
    return {double(r.red), double(r.green), double(r.blue), double(r.clear)};
}

// ISO 8601 in local time with milliseconds and the zone's offset, e.g.
// "2026-12-12T15:39:17.250+09:00"; independent of the locale.
std::string FormatLocalTime(std::chrono::system_clock::time_point time);
// The same, appended to `out` (nothing when the time has no local form).
void AppendLocalTime(std::string& out, std::chrono::system_clock::time_point time);

// Shortest text that reads back as the same double, "." as decimal separator
// whatever the locale; "nan", "inf", "-inf" for the values that have no number.
std::string FormatDouble(double value);

}  // namespace velk
