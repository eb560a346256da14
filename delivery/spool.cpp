// SPDX-License-Identifier: MIT
#include "delivery/spool.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <zlib.h>

namespace velk {

namespace fs = std::filesystem;

namespace {

// A record on disk: its payload's length, a CRC-32 of the time and the
// payload, the time in nanoseconds since the epoch, then the payload; in the
// machine's byte order (a spool is not carried to another machine).
struct Header {
    // Written and read as raw bytes, so each record occupies sizeof(Header) + length bytes on disk
    // and the next record starts right after it.
    std::uint32_t length;
    std::uint32_t crc;
    std::int64_t nanoseconds;
};
// No padding: the byte offsets used on disk and in memory accounting depend on exactly 16 header
// bytes.
static_assert(sizeof(Header) == 16);
// 16 MiB; a header that claims more is taken as damage, ending the scan on load and failing
// read-back.
constexpr std::uint32_t kMaxRecord = 16u << 20;

std::uint32_t Crc(std::int64_t ns, const char* data, std::size_t size)
{
    // The timestamp's raw bytes go into the CRC before the payload, so a damaged time fails the
    // check as a damaged payload does; the length is checked only against kMaxRecord and the
    // file's size.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(&ns), sizeof ns);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    return static_cast<std::uint32_t>(crc);
}

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// pread at an explicit offset leaves the descriptor's file position alone; an interrupted call is
// retried, a short read continues, and end of file or an error returns false.
bool ReadAll(int fd, void* into, std::size_t size, std::uint64_t offset)
{
    auto* p = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

void SyncDirectory(const fs::path& dir)
{
    // Makes the directory entry of a newly created file durable; if the directory cannot be
    // opened, nothing is synced and nothing is reported.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

struct Spool::Segment {
    std::uint64_t first = 0;  // the seq of its first record
    std::uint64_t count = 0;
    // The length of the valid records, which is also the offset at which the next record is
    // appended.
    std::uint64_t bytes = 0;
};

fs::path Spool::SegmentPath(std::uint64_t first) const
{
    char name[32];
    // Sixteen zero-padded hex digits plus ".seg", 20 characters, the shape Load accepts; 255
    // becomes 00000000000000ff.seg, so name order matches seq order.
    std::snprintf(name, sizeof name, "%016llx.seg", static_cast<unsigned long long>(first));
    return dir_ / name;
}

std::unique_ptr<Spool> Spool::InMemory(std::uint64_t maxBytes)
{
    std::unique_ptr<Spool> s(new Spool);
    // An empty dir_ marks memory mode for every other method; here maxBytes_ caps payload bytes
    // held in memory.
    s->maxBytes_ = maxBytes;
    s->memoryBytes_ = SIZE_MAX;
    return s;
}

std::unique_ptr<Spool> Spool::Open(const fs::path& dir, std::uint64_t maxBytes, std::size_t memoryBytes,
                                   std::string& error)
{
    std::unique_ptr<Spool> s(new Spool);
    s->dir_ = dir;
    s->maxBytes_ = maxBytes;
    s->memoryBytes_ = memoryBytes;
    // Eight segments or more under the limit, so that dropping one frees
    // little; small enough to remove soon after delivery.
    s->segmentBytes_ = std::clamp<std::uint64_t>(maxBytes / 8, 4096, 8u << 20);
    if (!s->Load(error)) return nullptr;
    return s;
}

bool Spool::Load(std::string& error)
{
    std::error_code ec;
    if (dir_.has_parent_path()) fs::create_directories(dir_.parent_path(), ec);
    if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) {
        error = ErrnoText(dir_.string());
        return false;
    }
    const fs::path lock = dir_ / "lock";
    lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        error = ErrnoText(lock.string());
        return false;
    }
    // Non-blocking: a second process fails at once rather than waiting on the lock.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        error = dir_.string() + " is in use by another velk-cli";
        return false;
    }

    std::uint64_t savedCursor = 0;
    // A missing or unreadable cursor file leaves 0.
    std::ifstream(dir_ / "cursor") >> savedCursor;

    std::vector<std::uint64_t> firsts;
    for (const auto& entry : fs::directory_iterator(dir_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 20 || name.substr(16) != ".seg") continue;
        char* end = nullptr;
        const unsigned long long first = std::strtoull(name.c_str(), &end, 16);
        // Only names whose 16 characters all parse as hex are taken.
        if (end == name.c_str() + 16) firsts.push_back(first);
    }
    if (ec) {
        error = dir_.string() + ": " + ec.message();
        return false;
    }
    // segments_ must be in seq order for the overlap check and for deriving next_ and cursor_
    // below.
    std::sort(firsts.begin(), firsts.end());
    for (const std::uint64_t first : firsts) {
        const fs::path path = SegmentPath(first);
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            error = ErrnoText(path.string());
            return false;
        }
        struct stat st{};
        ::fstat(fd, &st);
        const auto size = static_cast<std::uint64_t>(st.st_size);
        auto seg = std::make_unique<Segment>();
        seg->first = first;
        std::string payload;
        // Walks record by record; seg->bytes stops at the end of the last record whose header,
        // bounds and CRC check out.
        while (seg->bytes + sizeof(Header) <= size) {
            Header h{};
            if (!ReadAll(fd, &h, sizeof h, seg->bytes) || h.length > kMaxRecord ||
                seg->bytes + sizeof h + h.length > size)
                break;
            payload.resize(h.length);
            if (!ReadAll(fd, payload.data(), h.length, seg->bytes + sizeof h) ||
                Crc(h.nanoseconds, payload.data(), payload.size()) != h.crc)
                break;
            seg->bytes += sizeof h + h.length;
            ++seg->count;
        }
        // A record cut short by a crash (or anything after a damaged one):
        // gone, so that appending never follows it.
        if (seg->bytes < size && ::ftruncate(fd, static_cast<off_t>(seg->bytes)) != 0) {
            error = ErrnoText(path.string());
            ::close(fd);
            return false;
        }
        ::close(fd);
        // A segment that follows a gap (its predecessor damaged) starts
        // where it says; seqs in between are lost.
        if (!segments_.empty() && first < segments_.back()->first + segments_.back()->count) {
            error = path.string() + ": overlaps the segment before it";
            return false;
        }
        // Empty segments are removed rather than kept, so every segment left in segments_ holds at
        // least one record.
        if (seg->count == 0) {
            fs::remove(path, ec);
            continue;
        }
        diskBytes_ += seg->bytes;
        segments_.push_back(std::move(seg));
    }
    // For example, a saved cursor of 50 with one segment holding 40 to 59 gives next_ = 60,
    // cursor_ = 50, and nothing handed out or in memory yet.
    next_ = segments_.empty() ? savedCursor : segments_.back()->first + segments_.back()->count;
    next_ = std::max(next_, savedCursor);
    cursor_ = std::min(savedCursor, next_);
    if (!segments_.empty()) cursor_ = std::max(cursor_, segments_.front()->first);
    handed_ = memEnd_ = cursor_;
    // Segments wholly acknowledged by the last run.
    while (!segments_.empty() && segments_.front()->first + segments_.front()->count <= cursor_) {
        fs::remove(SegmentPath(segments_.front()->first), ec);
        diskBytes_ -= segments_.front()->bytes;
        segments_.pop_front();
    }
    return true;
}

Spool::~Spool()
{
    // Flushes pending record data and a changed cursor before the descriptors close.
    Sync();
    if (writeFd_ >= 0) ::close(writeFd_);
    if (lockFd_ >= 0) ::close(lockFd_);  // and with it the lock
}

bool Spool::OpenWriteSegment()
{
    if (writeFd_ >= 0) {
        if (dirty_) ::fdatasync(writeFd_);
        dirty_ = false;
        ::close(writeFd_);
        writeFd_ = -1;
    }
    const fs::path path = SegmentPath(next_);
    // O_TRUNC replaces a leftover file of the same name; O_APPEND puts each write at the end. The
    // empty Segment pushed below becomes the one Append writes into.
    writeFd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (writeFd_ < 0) {
        error_ = ErrnoText(path.string());
        return false;
    }
    SyncDirectory(dir_);
    auto seg = std::make_unique<Segment>();
    seg->first = next_;
    segments_.push_back(std::move(seg));
    return true;
}

bool Spool::Append(std::string_view payload, Time time)
{
    std::lock_guard lock(mutex_);
    const std::uint64_t size = sizeof(Header) + payload.size();
    if (dir_.empty()) {
        while (!memory_.empty() && memoryUsed_ + payload.size() > maxBytes_) DropFront();
        memory_.push_back({next_++, time, std::string(payload)});
        memoryUsed_ += payload.size();
        memEnd_ = next_;
        return true;
    }

    // Room first: the oldest segments go, never the one being written.
    while (diskBytes_ + size > maxBytes_) {
        // With only the write segment left, a new one is opened if it holds records, so the old
        // one can be dropped on the next pass; if it is empty or the open fails, the loop stops
        // and the record is written over the limit.
        if (segments_.size() <= 1) {
            if (segments_.empty() || segments_.back()->count == 0 || !OpenWriteSegment()) break;
            continue;
        }
        DropOldest();
    }
    // A new segment starts once the current one has reached segmentBytes_, so a segment can exceed
    // it by at most one record.
    if (writeFd_ < 0 || segments_.empty() || segments_.back()->bytes >= segmentBytes_)
        if (!OpenWriteSegment()) {
            ++dropped_;
            return false;
        }

    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    Header h{static_cast<std::uint32_t>(payload.size()), Crc(ns, payload.data(), payload.size()), ns};
    std::string buffer(reinterpret_cast<const char*>(&h), sizeof h);
    buffer += payload;
    Segment& seg = *segments_.back();
    const char* p = buffer.data();
    std::size_t left = buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(writeFd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = ErrnoText(SegmentPath(seg.first).string());
            // No half record to trip over: back to where it started.
            if (::ftruncate(writeFd_, static_cast<off_t>(seg.bytes)) != 0) {
                ::close(writeFd_);
                // With the descriptor closed, the next Append opens a fresh segment instead of
                // appending after the partial bytes.
                writeFd_ = -1;
            }
            ++dropped_;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    seg.bytes += size;
    ++seg.count;
    diskBytes_ += size;
    dirty_ = true;
    const std::uint64_t seq = next_++;
    // A record is copied into memory only while memory is contiguous up to it and within
    // memoryBytes_; once one is skipped, memEnd_ lags next_ and later records wait for Fill to
    // read them back.
    if (memEnd_ == seq && memoryUsed_ + payload.size() <= memoryBytes_) {
        memory_.push_back({seq, time, std::string(payload)});
        memoryUsed_ += payload.size();
        memEnd_ = next_;
    }
    return true;
}

void Spool::DropFront()
{
    Item& front = memory_.front();
    // A seq already acknowledged is not counted as dropped; either way the cursor moves past it,
    // and handed_ is raised so Take never indexes below the front.
    if (acked_.erase(front.seq) == 0) ++dropped_;
    memoryUsed_ -= front.payload.size();
    cursor_ = front.seq + 1;
    handed_ = std::max(handed_, cursor_);
    memory_.pop_front();
}

void Spool::DropOldest()
{
    // Copied before pop_front destroys it. For a segment holding 100 to 149 with cursor_ at 120
    // and 125 acknowledged, 29 records count as dropped.
    const Segment seg = *segments_.front();
    const std::uint64_t end = seg.first + seg.count;
    for (std::uint64_t s = std::max(cursor_, seg.first); s < end; ++s)
        if (acked_.erase(s) == 0) ++dropped_;
    std::error_code ec;
    fs::remove(SegmentPath(seg.first), ec);
    diskBytes_ -= seg.bytes;
    segments_.pop_front();
    while (!memory_.empty() && memory_.front().seq < end) {
        memoryUsed_ -= memory_.front().payload.size();
        memory_.pop_front();
    }
    cursor_ = std::max(cursor_, end);
    handed_ = std::max(handed_, cursor_);
    if (memEnd_ < cursor_) memEnd_ = cursor_;
    // The jump in cursor_ is written to the cursor file on the next Sync.
    cursorDirty_ = true;
}

void Spool::Fill()
{
    if (dir_.empty()) return;
    // Fills memory from disk, starting at memEnd_, until the budget is reached; the check comes
    // before each read, so one record can overshoot it.
    while (memEnd_ < next_ && memoryUsed_ < memoryBytes_) {
        // The segment memEnd_ is in, and the reading position in it.
        std::size_t i = 0;
        while (i < segments_.size() && segments_[i]->first + segments_[i]->count <= memEnd_) ++i;
        if (i == segments_.size()) return;
        const Segment& seg = *segments_[i];
        // readFirst_, readOffset_ and readSeq_ keep the place within a segment between calls, so
        // reading resumes without a rescan; they restart at the segment's start when the segment
        // changes or the saved place is past memEnd_.
        if (seg.first != readFirst_ || readSeq_ > memEnd_) {
            readFirst_ = seg.first;
            readOffset_ = 0;
            readSeq_ = seg.first;
        }
        const int fd = ::open(SegmentPath(seg.first).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error_ = ErrnoText(SegmentPath(seg.first).string());
            return;
        }
        bool ok = true;
        while (readSeq_ < seg.first + seg.count && memoryUsed_ < memoryBytes_) {
            Header h{};
            std::string payload;
            if (!ReadAll(fd, &h, sizeof h, readOffset_) || h.length > kMaxRecord) {
                ok = false;
                break;
            }
            payload.resize(h.length);
            if (!ReadAll(fd, payload.data(), h.length, readOffset_ + sizeof h)) {
                ok = false;
                break;
            }
            readOffset_ += sizeof h + h.length;
            // Records before memEnd_ are already in memory; they are only stepped over.
            if (readSeq_++ < memEnd_) continue;
            memoryUsed_ += payload.size();
            memory_.push_back({memEnd_++, Time(std::chrono::duration_cast<Time::duration>(
                                                  std::chrono::nanoseconds(h.nanoseconds))),
                               std::move(payload)});
        }
        ::close(fd);
        if (!ok) {
            error_ = SegmentPath(seg.first).string() + ": cannot be read back";
            return;
        }
    }
}

std::vector<Spool::Item> Spool::Take(std::size_t maxItems, std::size_t maxBytes)
{
    std::lock_guard lock(mutex_);
    Fill();
    std::vector<Item> items;
    std::size_t bytes = 0;
    while (items.size() < maxItems && handed_ < memEnd_) {
        // memory_ starts at cursor_, so handed_ − cursor_ indexes the next item to hand out.
        const Item& item = memory_[handed_ - cursor_];
        // The first item is always taken, even one larger than maxBytes, so an oversized record
        // cannot stall delivery.
        if (!items.empty() && bytes + item.payload.size() > maxBytes) break;
        ++handed_;
        // Acknowledged out of order before a Rewind: not handed out again.
        if (acked_.count(item.seq) != 0) continue;
        bytes += item.payload.size();
        items.push_back(item);
    }
    return items;
}

void Spool::Ack(std::uint64_t seq)
{
    std::lock_guard lock(mutex_);
    // Seqs not yet handed out, already past the cursor, or already acknowledged are ignored, so
    // delivered_ counts each record once.
    if (seq < cursor_ || seq >= handed_ || !acked_.insert(seq).second) return;
    ++delivered_;
    AdvanceCursor();
}

void Spool::AdvanceCursor()
{
    const std::uint64_t before = cursor_;
    // Pops every acknowledged seq contiguous with the cursor: with 11 and 12 acknowledged,
    // acknowledging 10 moves cursor_ from 10 to 13, and acked_ keeps only acknowledgements beyond
    // the cursor.
    while (!memory_.empty() && acked_.erase(cursor_) != 0) {
        memoryUsed_ -= memory_.front().payload.size();
        memory_.pop_front();
        ++cursor_;
    }
    if (cursor_ == before) return;
    cursorDirty_ = true;
    RemoveAckedSegments();
}

void Spool::RemoveAckedSegments()
{
    if (dir_.empty()) return;
    std::error_code ec;
    // The last segment stays even when fully acknowledged, since it may be the one being written.
    while (segments_.size() > 1 && segments_.front()->first + segments_.front()->count <= cursor_) {
        fs::remove(SegmentPath(segments_.front()->first), ec);
        diskBytes_ -= segments_.front()->bytes;
        segments_.pop_front();
    }
}

void Spool::Rewind()
{
    std::lock_guard lock(mutex_);
    // Everything handed out but not acknowledged is offered again by the next Take.
    handed_ = cursor_;
}

std::uint64_t Spool::InFlight() const
{
    std::lock_guard lock(mutex_);
    // Handed out, minus the out-of-order acknowledgements still held above the cursor.
    return handed_ - cursor_ - acked_.size();
}

Spool::Counts Spool::Count()
{
    std::lock_guard lock(mutex_);
    Fill();
    Counts c;
    c.waiting = next_ - cursor_ - acked_.size();
    c.dropped = dropped_;
    c.delivered = delivered_;
    // The oldest unacknowledged record in memory; if memory holds none, oldest keeps its default.
    for (const Item& item : memory_)
        if (acked_.count(item.seq) == 0) {
            c.oldest = item.time;
            break;
        }
    return c;
}

void Spool::SaveCursor()
{
    const fs::path tmp = dir_ / "cursor.new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << cursor_ << "\n";
        if (!out.flush()) {
            error_ = tmp.string() + ": cannot be written";
            return;
        }
    }
    ::chmod(tmp.c_str(), 0600);
    std::error_code ec;
    // Written to a temporary file and renamed over the old one, so the cursor file holds either
    // the old value or the new; on failure cursorDirty_ stays set and the next Sync tries again.
    fs::rename(tmp, dir_ / "cursor", ec);
    if (ec) error_ = (dir_ / "cursor").string() + ": " + ec.message();
    else cursorDirty_ = false;
}

void Spool::Sync()
{
    std::lock_guard lock(mutex_);
    if (dir_.empty()) return;
    if (dirty_ && writeFd_ >= 0) ::fdatasync(writeFd_);
    dirty_ = false;
    if (cursorDirty_) SaveCursor();
}

std::string Spool::TakeError()
{
    std::lock_guard lock(mutex_);
    // Returns the last error and clears it, so each is reported once.
    return std::exchange(error_, {});
}

fs::path DefaultSpoolDir()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // XDG_STATE_HOME counts only when it is an absolute path; otherwise HOME/.local/state is used,
    // or the current directory when HOME is unset or empty.
    if (state != nullptr && *state == '/') return fs::path(state) / "velk" / "spool";
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr && *home != '\0' ? home : ".") / ".local" / "state" / "velk" / "spool";
}

}  // namespace velk
