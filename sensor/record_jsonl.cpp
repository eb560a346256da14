// SPDX-License-Identifier: MIT
#include "sensor/record_jsonl.h"

#include <nlohmann/json.hpp>

namespace velk {

std::string JsonLine(const ReadingRecord& r)
{
    // ordered_json keeps the keys in the order they are set; its number
    // output does not follow the locale.
    nlohmann::ordered_json j;
    const char* const* name = kRecordFieldNames;
    // The time comes first, the board after it only when the record has one, then the other keys
    // in a fixed order.
    j[*name++] = FormatLocalTime(r.time);
    if (r.board) j[kBoardFieldName] = *r.board;
    j[*name++] = r.red;
    j[*name++] = r.green;
    j[*name++] = r.blue;
    j[*name++] = r.blueGained;
    j[*name++] = r.clear;
    j[*name++] = r.hsv.hue;
    j[*name++] = r.hsv.saturation;
    j[*name++] = r.hsv.value;
    j[*name++] = r.display.hue;
    j[*name++] = r.display.saturation;
    j[*name++] = r.display.value;
    if (r.calibration) {
        const char* const* key = kCalibratedFieldNames;
        const CalibratedColour& c = r.calibration->colour;
        // An uncalibrated record gets no colour keys, only "calibrated": false and any spread.
        if (r.calibration->calibrated) {
            j[*key++] = c.xyz.X;
            j[*key++] = c.xyz.Y;
            j[*key++] = c.xyz.Z;
            // null where the value is undefined: no light, or outside the
            // temperature's range.
            j[*key++] = c.xy ? nlohmann::ordered_json(c.xy->x) : nullptr;
            j[*key++] = c.xy ? nlohmann::ordered_json(c.xy->y) : nullptr;
            j[*key++] = c.cct ? nlohmann::ordered_json(c.cct->kelvin) : nullptr;
            j[*key++] = c.cct ? nlohmann::ordered_json(c.cct->duv) : nullptr;
            j[*key++] = c.lab.L;
            j[*key++] = c.lab.a;
            j[*key++] = c.lab.b;
        }
        j["calibrated"] = r.calibration->calibrated;
        if (const auto& spread = r.calibration->spread) {
            const char* const* field = kSpreadFieldNames;
            j[*field++] = spread->readings;
            // One key per deviation, null where undefined, so a spread always adds the same keys.
            for (const auto& deviation : spread->deviation)
                j[*field++] = deviation ? nlohmann::ordered_json(*deviation) : nullptr;
        }
    }
    // dump() without indent puts the whole object on one line, and line breaks inside strings are
    // escaped, so each record is one line.
    return j.dump() + '\n';
}

}  // namespace velk
