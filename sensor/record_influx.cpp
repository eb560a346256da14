// SPDX-License-Identifier: MIT
#include "sensor/record_influx.h"

#include <cmath>

namespace velk {

std::string InfluxEscape(InfluxPart part, std::string_view text)
{
    // Which characters get a backslash depends on the part; nothing else is changed.
    std::string_view special;
    switch (part) {
    case InfluxPart::Measurement: special = ", "; break;
    case InfluxPart::TagKey:
    case InfluxPart::TagValue:
    case InfluxPart::FieldKey: special = ",= "; break;
    case InfluxPart::StringValue: special = "\"\\"; break;
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return part == InfluxPart::StringValue ? '"' + out + '"' : out;
}

std::string InfluxLine(const ReadingRecord& r, std::string_view board)
{
    std::string line = InfluxEscape(InfluxPart::Measurement, kInfluxMeasurement);
    line += ',' + InfluxEscape(InfluxPart::TagKey, kBoardFieldName) + '=' +
            InfluxEscape(InfluxPart::TagValue, r.board ? std::string_view(*r.board) : board);
    // The first field follows the space that ends the tags; each later field follows a comma.
    char sep = ' ';
    auto field = [&](const char* key, const std::string& value) {
        line += sep;
        line += InfluxEscape(InfluxPart::FieldKey, key);
        line += '=';
        line += value;
        sep = ',';
    };
    // The 'i' suffix marks an integer field, so 42 goes out as 42i.
    auto integer = [&](const char* key, long long v) { field(key, std::to_string(v) + 'i'); };
    auto real = [&](const char* key, double v) {
        // A NaN or infinity is left out, since the protocol has no value for it.
        if (std::isfinite(v)) field(key, FormatDouble(v));
    };
    // Name 0 is skipped: the time is written as the point's timestamp at the end.
    const char* const* name = kRecordFieldNames + 1;  // the time is the point's own
    integer(*name++, r.red);
    integer(*name++, r.green);
    integer(*name++, r.blue);
    integer(*name++, r.blueGained);
    integer(*name++, r.clear);
    real(*name++, r.hsv.hue);
    real(*name++, r.hsv.saturation);
    real(*name++, r.hsv.value);
    integer(*name++, r.display.hue);
    integer(*name++, r.display.saturation);
    integer(*name++, r.display.value);
    if (r.calibration) {
        const char* const* key = kCalibratedFieldNames;
        const CalibratedColour& c = r.calibration->colour;
        if (r.calibration->calibrated) {
            real(key[0], c.xyz.X);
            real(key[1], c.xyz.Y);
            real(key[2], c.xyz.Z);
            if (c.xy) {
                real(key[3], c.xy->x);
                real(key[4], c.xy->y);
            }
            if (c.cct) {
                real(key[5], c.cct->kelvin);
                real(key[6], c.cct->duv);
            }
            real(key[7], c.lab.L);
            real(key[8], c.lab.a);
            real(key[9], c.lab.b);
        }
        // Unquoted true or false is a boolean field; it is written even for an uncalibrated
        // reading, whose colour fields are all left out.
        field(key[10], r.calibration->calibrated ? "true" : "false");
        if (const auto& spread = r.calibration->spread) {
            integer(kSpreadFieldNames[0], spread->readings);
            // The spread's names are offset by one because name 0 is the reading count.
            for (std::size_t i = 0; i < spread->deviation.size(); ++i)
                if (spread->deviation[i]) real(kSpreadFieldNames[i + 1], *spread->deviation[i]);
        }
    }
    // Nanoseconds since the system clock's epoch: 1.5 s after it gives 1500000000.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(r.time.time_since_epoch()).count();
    return line + ' ' + std::to_string(ns) + '\n';
}

}  // namespace velk
