// SPDX-License-Identifier: MIT
// Store-and-forward for one delivery target (an MQTT board's client, an
// InfluxDB server): what is appended is kept until the target acknowledges
// it, and handed out in the order it was appended.
//
// With a directory every record is written to the newest segment file as it
// is appended (a process killed at any moment leaves it in the page cache,
// hence on disk), and the files are synced at most every Sync(). Records to
// hand out are kept in memory up to a bound; past it they are read back from
// the segments when the target has taken the earlier ones. A cursor file
// says where the acknowledged records end: a spool opened again hands out
// everything after it (at least once: what was acknowledged after the last
// saved cursor comes again). Without a directory the spool is the memory
// queue alone, its limit on memory.
//
// At the limit the oldest records go (a whole segment at a time on disk),
// acknowledged or not, and are counted as dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class Spool {
public:
    using Time = std::chrono::system_clock::time_point;
    struct Item {
        std::uint64_t seq = 0;
        Time time;  // the record's own
        std::string payload;
    };
    struct Counts {
        std::uint64_t waiting = 0;  // appended (now or by an earlier run), not acknowledged nor dropped
        std::uint64_t dropped = 0;  // by this run, at the limit
        std::uint64_t delivered = 0;  // acknowledged in this run
        std::optional<Time> oldest;   // the oldest waiting record's time
    };

    // The spool in `dir` (created 0700, its files 0600), locked against a
    // second process; nullptr with `error` set when it cannot be opened or
    // is in use. A torn record at a segment's end (a crash mid-write) is cut
    // off. memoryBytes: the in-memory queue's bound.
    static std::unique_ptr<Spool> Open(const std::filesystem::path& dir, std::uint64_t maxBytes,
                                       std::size_t memoryBytes, std::string& error);
    // Memory only: at most maxBytes of payload, the oldest dropped beyond.
    static std::unique_ptr<Spool> InMemory(std::uint64_t maxBytes);
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // False when the record could not be written (the disk full): it is
    // kept in memory then, if there is room, else dropped and counted.
    bool Append(std::string_view payload, Time time);
    // Up to maxItems (and about maxBytes) records not handed out yet.
    std::vector<Item> Take(std::size_t maxItems, std::size_t maxBytes = SIZE_MAX);
    void Ack(std::uint64_t seq);
    // Every record handed out and not acknowledged, handed out again.
    void Rewind();
    // Records handed out and not acknowledged.
    std::uint64_t InFlight() const;
    Counts Count();
    // Makes the appended records durable and saves the cursor.
    void Sync();
    // The text of the last write failure, once (empty when none since).
    std::string TakeError();

private:
    struct Segment;
    Spool() = default;
    bool Load(std::string& error);
    void Fill();  // the memory queue from the segments, up to the bound
    bool OpenWriteSegment();
    void DropOldest();
    void DropFront();
    void SaveCursor();
    void AdvanceCursor();
    void RemoveAckedSegments();
    std::filesystem::path SegmentPath(std::uint64_t first) const;

    mutable std::mutex mutex_;
    std::filesystem::path dir_;  // empty: memory only
    std::uint64_t maxBytes_ = 0;
    std::size_t memoryBytes_ = 0;
    std::uint64_t segmentBytes_ = 0;
    int lockFd_ = -1;
    int writeFd_ = -1;
    bool dirty_ = false;
    bool cursorDirty_ = false;
    std::string error_;

    std::deque<std::unique_ptr<Segment>> segments_;  // oldest first; the last is written to
    std::uint64_t diskBytes_ = 0;

    std::uint64_t next_ = 0;     // the seq of the next record appended
    std::uint64_t cursor_ = 0;   // every seq below is acknowledged (or dropped)
    std::uint64_t handed_ = 0;   // every seq below was handed out
    std::uint64_t memEnd_ = 0;   // the memory queue holds [cursor_, memEnd_) where not acknowledged
    std::deque<Item> memory_;    // seqs from cursor_ upwards (some may be acknowledged already)
    std::size_t memoryUsed_ = 0;
    std::set<std::uint64_t> acked_;  // acknowledged above cursor_
    // Where reading the segments goes on: the record memEnd_ starts at.
    std::uint64_t readFirst_ = ~0ULL;  // the segment's first seq
    std::uint64_t readOffset_ = 0;
    std::uint64_t readSeq_ = 0;

    std::uint64_t dropped_ = 0;
    std::uint64_t delivered_ = 0;
};

// $XDG_STATE_HOME/velk/spool, else ~/.local/state/velk/spool.
std::filesystem::path DefaultSpoolDir();

}  // namespace velk
