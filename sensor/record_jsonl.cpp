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
    j[*name++] = FormatLocalTime(r.time);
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
    return j.dump() + '\n';
}

}  // namespace velk
