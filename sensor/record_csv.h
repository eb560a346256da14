// SPDX-License-Identifier: MIT
// Reading records as CSV: a header line, then one record per line; RFC 4180
// quoting; "." as decimal separator whatever the locale; the time in ISO 8601
// local time with its offset; lines end with a line feed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sensor/record_writer.h"

namespace velk {

// The header line and one record's line, each with its line feed. With the
// calibrated fields, the header names them and every record has them (empty
// where a value is undefined or the reading was not calibrated). With the
// board, the header names it after the time; records carry it when they have one.
// With the spread, the header names the fields of an average after the
// calibrated ones, which the records of averages carry.
std::string CsvHeader(bool withCalibration = false, bool withBoard = false, bool withSpread = false);
std::string CsvRecord(const ReadingRecord& record);
// The same line appended to `line`, whose capacity a writer keeps from one
// record to the next.
void AppendCsvRecord(std::string& line, const ReadingRecord& record);

// One field as RFC 4180 wants it: quoted (with quotes doubled) when it holds
// a comma, a quote, a carriage return or a line feed.
std::string CsvField(std::string_view text);

// One line cut into its fields by RFC 4180's rules (the line end, if any, is
// dropped); nullopt for an unterminated quote. Quoted line breaks are not
// read across lines.
std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line);

// A record line read back; nullopt when it is not a record of CsvRecord's
// shape (the header line included). The time comes back to the millisecond;
// the calibrated fields, when the line has them, to the digit.
std::optional<ReadingRecord> ParseCsvRecord(std::string_view line);

class CsvWriter : public RecordWriter {
public:
    // withHeader false: appending to a file that already has its header.
    // withCalibration: the header names the calibrated fields.
    explicit CsvWriter(std::FILE* out, bool withHeader = true, bool withCalibration = false, bool withBoard = false,
                       bool withSpread = false)
        : RecordWriter(out), headerDue_(withHeader), withCalibration_(withCalibration), withBoard_(withBoard),
          withSpread_(withSpread)
    {
    }
    // The header now, if it is still due; Write also puts it before the first record.
    bool WriteHeader();
    bool Write(const ReadingRecord& record) override;

private:
    bool headerDue_;
    bool withCalibration_;
    bool withBoard_;
    bool withSpread_;
    std::string line_;
};

}  // namespace velk
