// SPDX-License-Identifier: MIT
#include "sensor/reading_history.h"

#include <algorithm>

namespace velk {

std::int64_t MillisecondsSinceEpoch(std::chrono::system_clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// An hour at the fastest rate is megabytes: reserved, the pages become
// resident as readings fill them, not when the window opens.
ReadingHistory::ReadingHistory(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1))
{
    entries_.reserve(capacity_);
}

void ReadingHistory::Append(const ReadingRecord& record)
{
    std::int64_t at = MillisecondsSinceEpoch(record.time);
    bool gap = gapPending_ || size_ == 0;
    if (size_ > 0) {
        const std::int64_t last = back().atMs;
        if (at < last) {
            at = last;
            gap = true;
        } else if (at - last > kHistoryGap.count()) {
            gap = true;
        }
    }
    gapPending_ = false;
    if (entries_.size() < capacity_) {
        entries_.push_back(HistoryEntry{record, at, gap});  // filling up: the oldest is at 0
        ++size_;
    } else {
        entries_[head_] = HistoryEntry{record, at, gap};  // full: the newest takes the oldest's place
        head_ = (head_ + 1) % capacity_;
    }
    ++appended_;
}

void ReadingHistory::Clear()
{
    entries_.clear();  // the reservation stays
    head_ = size_ = 0;
    gapPending_ = false;
}

std::size_t ReadingHistory::LowerBound(std::int64_t atMs) const
{
    std::size_t lo = 0, hi = size_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if ((*this)[mid].atMs < atMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::pair<std::size_t, std::size_t> ReadingHistory::Between(std::int64_t fromMs, std::int64_t toMs) const
{
    if (toMs < fromMs) return {0, 0};
    const std::size_t first = LowerBound(fromMs);
    std::size_t last = toMs == INT64_MAX ? size_ : LowerBound(toMs + 1);
    return {first, std::max(first, last)};
}

std::size_t ReadingHistory::Nearest(std::int64_t atMs) const
{
    if (size_ == 0) return size_;
    const std::size_t i = LowerBound(atMs);
    if (i == 0) return 0;
    if (i == size_) return size_ - 1;
    return atMs - (*this)[i - 1].atMs <= (*this)[i].atMs - atMs ? i - 1 : i;
}

}  // namespace velk
