// SPDX-License-Identifier: MIT
// Reading records in the InfluxDB line protocol: measurement "velk", the tag
// "board", the levels and the whole numbers the window shows as integer
// fields, hue, saturation, value and the calibrated values as floats, and
// the time in nanoseconds since the epoch.
#pragma once

#include <string>
#include <string_view>

#include "sensor/record_writer.h"

namespace velk {

inline constexpr const char* kInfluxMeasurement = "velk";

// What the protocol escapes where: a measurement its commas and spaces; tag
// keys, tag values and field keys their commas, equals signs and spaces; a
// string field value its double quotes and backslashes (inside the quotes
// this adds). Elsewhere a backslash is itself (as a Windows device path has
// them), which the 1.x servers keep as written.
enum class InfluxPart { Measurement, TagKey, TagValue, FieldKey, StringValue };
std::string InfluxEscape(InfluxPart part, std::string_view text);

// One record's line with its line feed; board tags it when the record
// names none. A value that is undefined (no light, no temperature) or not
// finite is left out: the protocol has no null.
std::string InfluxLine(const ReadingRecord& record, std::string_view board);

class InfluxWriter : public RecordWriter {
public:
    InfluxWriter(std::FILE* out, std::string board) : RecordWriter(out), board_(std::move(board)) {}
    bool Write(const ReadingRecord& record) override { return Put(InfluxLine(record, board_)); }

private:
    std::string board_;
};

}  // namespace velk
