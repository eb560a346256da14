// SPDX-License-Identifier: MIT
// A file that reading records are appended to as CSV, one flushed line per
// record, with the header when the file is new or empty. A write that fails
// closes the file: what was written before stays as it is.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "sensor/record_csv.h"

namespace velk {

inline constexpr const char* kOtherColumns = "it holds records of other columns (its first line is not this header)";

enum class RecordFileMode {
    Append,   // records go after what the file holds
    Replace,  // the file starts empty
};

// Opens a file that records are written to, in binary mode: the same bytes
// on every system. nullptr with errno's text in *reason when it cannot be
// opened; *empty tells whether it holds nothing yet (a file with records
// has its header). The caller closes it.
// With a header (its line feed included), a file that already holds lines
// is appended to only when its first line is that header: records of other
// columns would leave lines of two shapes in one file. The reason is then
// kOtherColumns.
std::FILE* OpenRecordFile(const std::string& path, RecordFileMode mode, bool* empty, std::string* reason,
                          std::string_view header = {});

class CsvRecordFile {
public:
    CsvRecordFile() = default;
    ~CsvRecordFile();
    CsvRecordFile(const CsvRecordFile&) = delete;
    CsvRecordFile& operator=(const CsvRecordFile&) = delete;

    // False with errno's text in *reason when the file cannot be opened.
    // withCalibration: every record carries the calibrated fields (calibrated
    // false for one that has none).
    bool Open(const std::string& path, std::string* reason, bool withCalibration = false);
    // False with the reason when the record could not be written; the file is
    // closed then.
    bool Write(const ReadingRecord& record, std::string* reason);
    // False with the reason when the last buffered bytes could not be written.
    bool Close(std::string* reason = nullptr);

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::unique_ptr<CsvWriter> writer_;
    std::string path_;
    bool withCalibration_ = false;
};

}  // namespace velk
