// SPDX-License-Identifier: MIT
// Where reading records go: a stream (standard output or a file opened for
// appending), one record per line, each flushed as it is written so that a
// reader of a pipe, or a crash, loses at most the record being written.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "sensor/reading_record.h"

namespace velk {

class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Writes and flushes one record. False when the stream refused it; error()
    // then holds errno's value and every later write fails too.
    virtual bool Write(const ReadingRecord& record) = 0;

    int error() const { return error_; }
    std::string ErrorText() const;  // strerror of error(), or "" when none

protected:
    explicit RecordWriter(std::FILE* out);
    bool Put(std::string_view text);  // writes and flushes

private:
    std::FILE* out_;
    int fd_;
    int error_ = 0;
    bool flushedBefore_ = false;
};

}  // namespace velk
