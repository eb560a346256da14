// SPDX-License-Identifier: MIT
#include "cli/backlog.h"

#include <sys/stat.h>

#include "cli/output.h"
#include "sensor/reading_record.h"

namespace velk::cli {

namespace {

// A wait shorter than this is delivery's ordinary pace, not worth a line.
constexpr auto kWorthSaying = std::chrono::seconds(5);
// This gap applies only once a message has been said. Until then, the first backlog message may
// come at any check.
constexpr auto kAtMostEvery = std::chrono::minutes(1);

std::string KeyPart(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    return out;
}

}  // namespace

// With no spool, readings are held only in memory, capped at the spool maximum. The location is
// set to "memory", which Summary checks to choose its wording.
std::unique_ptr<Spool> OpenTargetSpool(const Options& o, const std::string& key, std::string& where)
{
    if (o.noSpool) {
        where = "memory";
        return Spool::InMemory(o.spoolMax);
    }
    const std::filesystem::path base = o.spool.empty() ? DefaultSpoolDir() : std::filesystem::path(o.spool);
    const std::filesystem::path dir = base / KeyPart(key);
    where = dir.string();
    // The spool's own directory its owner's alone, as each target's in it.
    std::error_code ec;
    // Errors from creating the parent directories are ignored, as is mkdir's result. mkdir leaves
    // an existing base directory's mode as it is.
    if (base.has_parent_path()) std::filesystem::create_directories(base.parent_path(), ec);
    ::mkdir(base.c_str(), 0700);
    std::string error;
    // About a minute of eight boards' readings in memory; the rest waits in the files.
    auto spool = Spool::Open(dir, o.spoolMax, 1u << 20, error);
    // On failure the spool's reason is said here, and the caller receives nullptr.
    if (!spool) Say("velk-cli: spool: " + error);
    return spool;
}

void Backlog::Tick()
{
    const auto now = std::chrono::steady_clock::now();
    // However often the target's loop calls this, the spool is looked at no more than once a
    // second.
    if (now - lastCheck_ < std::chrono::seconds(1)) return;
    lastCheck_ = now;
    // Spool errors are reported at every check, before the once-a-minute limit below is applied.
    if (const std::string error = spool_.TakeError(); !error.empty()) Say("velk-cli: spool: " + error);
    const Spool::Counts c = spool_.Count();
    // While the minute runs, new drops keep adding up in the counts. They are reported later as
    // one difference.
    if (said_ && now - lastSaid_ < kAtMostEvery) return;
    std::string text;
    // Only the drops since the last report are named. With 40 already said and a total of 55, the
    // message says 15.
    if (c.dropped > droppedSaid_) {
        text = "velk-cli: " + target_ + ": the spool is full: " + std::to_string(c.dropped - droppedSaid_) +
               " of the oldest readings dropped";
        droppedSaid_ = c.dropped;
    }
    // A waiting note is given only when the oldest reading is at least 5 s old. If a drop message
    // is also pending, that one is said first, so both lines appear.
    if (c.waiting > 0 && c.oldest && std::chrono::system_clock::now() - *c.oldest >= kWorthSaying) {
        if (!text.empty()) Say(text);
        text = "velk-cli: " + target_ + ": " + std::to_string(c.waiting) + " readings wait, the oldest since " +
               FormatLocalTime(*c.oldest);
    }
    if (text.empty()) return;
    Say(text);
    said_ = true;
    lastSaid_ = now;
}

void Backlog::Summary()
{
    if (const std::string error = spool_.TakeError(); !error.empty()) Say("velk-cli: spool: " + error);
    const Spool::Counts c = spool_.Count();
    Say("velk-cli: " + target_ + ": " + std::to_string(c.delivered) + " delivered, " + std::to_string(c.waiting) +
        (where_ == "memory" ? " not delivered (no spool)" : " waiting in the spool " + where_) + ", " +
        std::to_string(c.dropped) + " dropped");
}

}  // namespace velk::cli
