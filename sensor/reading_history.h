// SPDX-License-Identifier: MIT
// The readings of the last hour (at least), kept for the level history: a ring
// of fixed size, allocated once, so that memory stays flat however long the
// program runs. Each entry carries the time it is placed at on a time axis
// (never earlier than the entry before it) and whether a gap precedes it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sensor/reading_record.h"

namespace velk {

// The fastest a window sees readings: one line per polling tick of 50 ms.
inline constexpr int kFastestReadingsPerSecond = 20;
inline constexpr std::size_t kHistoryCapacity = 3600u * kFastestReadingsPerSecond;

// Readings further apart than this have a gap between them: the board reports
// every 100 ms, so a second without a reading means the link or the board
// stopped.
inline constexpr std::chrono::milliseconds kHistoryGap{1000};

struct HistoryEntry {
    ReadingRecord record;
    std::int64_t atMs = 0;  // on the time axis: milliseconds since the epoch, non-decreasing
    bool gapBefore = false;
};

class ReadingHistory {
public:
    explicit ReadingHistory(std::size_t capacity = kHistoryCapacity);

    // Keeps the record, dropping the oldest when full. A record more than
    // kHistoryGap after the last, or after MarkGap, starts after a gap; one
    // whose clock went back is placed at the last entry's time, after a gap.
    void Append(const ReadingRecord& record);
    // The next record starts after a gap (the link was lost or closed).
    void MarkGap() { gapPending_ = true; }
    void Clear();

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    // Oldest first: 0 is the oldest kept, size() - 1 the newest.
    const HistoryEntry& operator[](std::size_t i) const { return entries_[(head_ + i) % entries_.size()]; }
    const HistoryEntry& back() const { return (*this)[size_ - 1]; }
    // Records appended over the history's life; never goes back.
    std::uint64_t appended() const { return appended_; }

    // [first, last) of the entries with fromMs <= atMs <= toMs (binary search).
    std::pair<std::size_t, std::size_t> Between(std::int64_t fromMs, std::int64_t toMs) const;
    // The entry nearest to atMs, or size() when empty.
    std::size_t Nearest(std::int64_t atMs) const;

private:
    std::size_t LowerBound(std::int64_t atMs) const;

    std::size_t capacity_;
    std::vector<HistoryEntry> entries_;  // grows to capacity_, then a ring from head_
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    std::uint64_t appended_ = 0;
    bool gapPending_ = false;
};

std::int64_t MillisecondsSinceEpoch(std::chrono::system_clock::time_point time);

}  // namespace velk
