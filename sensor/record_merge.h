// SPDX-License-Identifier: MIT
// The records of several boards, each read on a thread of its own, put in
// the order they were read: a record is held a moment before it is due, so
// that one read a little earlier on another thread but handed over later
// still goes first.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "sensor/reading_record.h"

namespace velk {

class RecordMerge {
public:
    explicit RecordMerge(std::chrono::milliseconds hold) : hold_(hold) {}

    // From any thread.
    void Add(ReadingRecord record);
    // The records read before now less the hold (every one held, with
    // all), oldest first; records read at the same time in the order added.
    std::vector<ReadingRecord> Due(std::chrono::system_clock::time_point now, bool all = false);

private:
    std::chrono::milliseconds hold_;
    std::mutex mutex_;
    std::vector<ReadingRecord> held_;
};

}  // namespace velk
