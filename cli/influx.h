// SPDX-License-Identifier: MIT
// Records written straight to an InfluxDB server (libcurl): to 1.x's /write
// (--influx-db) or 2.x's /api/v2/write (--influx-bucket, --influx-org), as
// gzip-compressed batches of up to 5,000 lines or a second's worth. Every
// line goes through the spool first and leaves it when the server has taken
// its batch. A server that is away, or answers with an error of its own
// (5xx), is tried again with a growing delay of at most a second; a batch
// the server refuses as malformed (400) is said with the server's words and
// not sent again (the server keeps the lines of it that it could read).
#pragma once

#include <memory>

#include "cli/options.h"
#include "sensor/reading_record.h"

namespace velk::cli {

class InfluxTarget {
public:
    // Starts the sending thread; nullptr after saying why it cannot.
    static std::unique_ptr<InfluxTarget> Start(const Options& options);
    virtual ~InfluxTarget() = default;
    // From any board's thread: board tags a record that names none.
    virtual void Add(const ReadingRecord& record, const std::string& board) = 0;
    // What waits delivered while the server takes it, then the closing
    // note: delivered, waiting in the spool, dropped.
    virtual void Stop() = 0;
};

}  // namespace velk::cli
