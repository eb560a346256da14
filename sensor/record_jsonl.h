// SPDX-License-Identifier: MIT
// Reading records as JSON lines: one object per line, the keys always the
// same and in the same order, numbers as JSON numbers, the time as an ISO
// 8601 string in local time with its offset.
#pragma once

#include <string>

#include "sensor/record_writer.h"

namespace velk {

// One record's object with its line feed.
std::string JsonLine(const ReadingRecord& record);

class JsonLinesWriter : public RecordWriter {
public:
    explicit JsonLinesWriter(std::FILE* out) : RecordWriter(out) {}
    bool Write(const ReadingRecord& record) override { return Put(JsonLine(record)); }
};

}  // namespace velk
