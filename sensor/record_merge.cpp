// SPDX-License-Identifier: MIT
#include "sensor/record_merge.h"

#include <algorithm>

namespace velk {

void RecordMerge::Add(ReadingRecord record)
{
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(record));
}

std::vector<ReadingRecord> RecordMerge::Due(std::chrono::system_clock::time_point now, bool all)
{
    std::vector<ReadingRecord> due;
    {
        std::lock_guard lock(mutex_);
        const auto before = now - hold_;
        // stable_partition moves the due records to the front in the order added; with a 200 ms
        // hold, a record read 250 ms before now is due and one read 150 ms before stays.
        const auto split = std::stable_partition(held_.begin(), held_.end(),
                                                 [&](const ReadingRecord& r) { return all || r.time <= before; });
        due.assign(std::make_move_iterator(held_.begin()), std::make_move_iterator(split));
        held_.erase(held_.begin(), split);
    }
    // Sorting after the lock is released keeps Add from waiting on it; stable_sort keeps records
    // with equal times in the order added.
    std::stable_sort(due.begin(), due.end(), [](const ReadingRecord& a, const ReadingRecord& b) { return a.time < b.time; });
    return due;
}

}  // namespace velk
