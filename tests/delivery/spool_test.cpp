// SPDX-License-Identifier: MIT
// The spool on a real directory: what a run leaves is what the next one
// hands out, a torn last record is cut off, and the limit drops the oldest.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "delivery/size.h"
#include "delivery/spool.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using Time = Spool::Time;

// Timestamps lie 100 ms apart from a fixed base, so each record's time is distinct and can be
// checked after reopening.
Time At(int i) { return Time(std::chrono::milliseconds(1'700'000'000'000LL + i * 100LL)); }
// The payload is the index followed by 40 filler bytes, so its length changes only with the number
// of digits in i.
std::string Payload(int i) { return "velk,board=a red=" + std::to_string(i) + "i " + std::string(40, 'x'); }

class SpoolDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer
        // from data().
        std::string base = (fs::temp_directory_path() / "velk-spool-XXXXXX").string();
        ASSERT_NE(::mkdtemp(base.data()), nullptr);
        root_ = base;
        // The spool directory sits two levels below a fresh root and does not exist yet, so Open
        // is expected to create it.
        dir_ = root_ / "state" / "spool";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // The 1 MiB defaults for both the disk limit and the memory queue keep the limits out of the
    // way unless a test sets them.
    std::unique_ptr<Spool> Open(std::uint64_t max = 1 << 20, std::size_t memory = 1 << 20)
    {
        std::string error;
        auto s = Spool::Open(dir_, max, memory, error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    std::vector<fs::path> Segments() const
    {
        std::vector<fs::path> v;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().extension() == ".seg") v.push_back(e.path());
        std::sort(v.begin(), v.end());
        return v;
    }
    fs::path root_, dir_;
};

// Everything still waiting, taken and acknowledged in one go.
std::vector<Spool::Item> Drain(Spool& s)
{
    std::vector<Spool::Item> all;
    for (;;) {
        // Each Take hands out at most 7 records. The loop ends when Take returns nothing, and it
        // acknowledges each record so that none is handed out again.
        auto items = s.Take(7);
        if (items.empty()) return all;
        for (auto& item : items) {
            s.Ack(item.seq);
            all.push_back(std::move(item));
        }
    }
}

TEST_F(SpoolDir, ARunOnTheSameSpoolHandsOutWhatTheLastLeftInOrderWithItsTimes)
{
    // A run killed after acknowledging the first and third of its records:
    // a process of its own, ended by SIGKILL, as velk-cli would be.
    const pid_t run = ::fork();
    ASSERT_GE(run, 0);
    // The child's _exit codes 2 to 6 name the check that failed. Only an ending by SIGKILL means
    // every check passed.
    if (run == 0) {
        std::string error;
        // A memory queue of three records: the rest is read back from the files.
        auto s = Spool::Open(dir_, 1 << 20, 3 * Payload(0).size(), error);
        if (!s) ::_exit(2);
        for (int i = 0; i < 50; ++i)
            if (!s->Append(Payload(i), At(i))) ::_exit(3);
        const auto first = s->Take(10);
        if (first.size() != 3) ::_exit(4);  // no more than the memory holds at a time
        s->Ack(first[0].seq);
        s->Ack(first[2].seq);  // out of order: the cursor stops before the second
        s->Sync();
        const auto c = s->Count();
        // 50 appended minus 2 acknowledged leaves 48 waiting, and the oldest waiting record is
        // record 1.
        if (c.waiting != 48 || c.delivered != 2 || !c.oldest || *c.oldest != At(1)) ::_exit(5);
        ::raise(SIGKILL);
        ::_exit(6);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run's checks: exit " << WEXITSTATUS(status);

    auto s = Open(1 << 20, 3 * Payload(0).size());
    ASSERT_TRUE(s);
    // After the restart only record 0, which lies behind the cursor, stays delivered. Record 2 was
    // acknowledged while record 1 was not, so it comes back, and 49 records wait.
    EXPECT_EQ(s->Count().waiting, 49u) << "the record acknowledged past the cursor comes again";
    const auto rest = Drain(*s);
    ASSERT_EQ(rest.size(), 49u);
    for (int i = 1; i < 50; ++i) {
        EXPECT_EQ(rest[i - 1].payload, Payload(i));
        EXPECT_EQ(rest[i - 1].time, At(i));
    }
    s->Sync();
    EXPECT_EQ(s->Count().waiting, 0u);
    s.reset();
    auto again = Open();
    // A spool that was drained and synced hands out nothing when it is opened again, yet it still
    // takes new appends.
    EXPECT_TRUE(again->Take(10).empty()) << "delivered is delivered";
    EXPECT_TRUE(again->Append("next", At(99)));
    EXPECT_EQ(Drain(*again).at(0).payload, "next");
}

TEST_F(SpoolDir, ATornOrDamagedLastRecordIsCutOffAndAppendingGoesOn)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"half a header", [](const fs::path& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "\x30\x00"; }},
        {"payload cut short",
         [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 5); }},
        {"payload changed",
         [](const fs::path& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(-3, std::ios::end);
             f << "zz";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        {
            auto s = Open();
            for (int i = 0; i < 5; ++i) s->Append(Payload(i), At(i));
        }
        const auto segments = Segments();
        ASSERT_EQ(segments.size(), 1u);
        c.damage(segments.back());
        {
            auto s = Open();
            ASSERT_TRUE(s);
            // The half header trails five whole records, so all five survive. Cutting or changing
            // the last payload loses the fifth record, which leaves four.
            const int whole = std::string(c.name) == "half a header" ? 5 : 4;
            EXPECT_EQ(s->Count().waiting, static_cast<std::uint64_t>(whole));
            s->Append("after", At(50));
        }
        auto s = Open();
        const auto items = Drain(*s);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.back().payload, "after");
        EXPECT_EQ(items.back().time, At(50));
        // The damage reaches only the last record: the first stays intact, and the new record is
        // appended after the cut.
        EXPECT_EQ(items.front().payload, Payload(0));
    }
}

TEST_F(SpoolDir, AtTheLimitTheOldestAreDroppedAndCounted)
{
    const std::uint64_t max = 64 << 10;
    auto s = Open(max, 4 << 10);
    // 3000 records of up to 63 payload bytes against a 64 KiB limit force drops. Every record ends
    // up either waiting or dropped.
    const int n = 3000;  // about 190 kB of records
    for (int i = 0; i < n; ++i) ASSERT_TRUE(s->Append(Payload(i), At(i)));
    std::uint64_t onDisk = 0;
    for (const auto& p : Segments()) onDisk += fs::file_size(p);
    EXPECT_LE(onDisk, max);
    const auto c = s->Count();
    EXPECT_GT(c.dropped, 0u);
    EXPECT_EQ(c.waiting + c.dropped, static_cast<std::uint64_t>(n));
    const auto kept = Drain(*s);
    // The kept records are contiguous: the one at index i is record number dropped + i.
    ASSERT_EQ(kept.size(), c.waiting);
    // The newest kept, in order, up to the last one appended.
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].payload, Payload(static_cast<int>(c.dropped + i))) << i;

    // A record in flight whose segment is dropped: counted once, its late
    // acknowledgement changes nothing.
    auto first = s->Take(1);
    // Everything was drained above, so Take(1) finds nothing.
    EXPECT_TRUE(first.empty());
    for (int i = 0; i < 10; ++i) s->Append(Payload(i), At(i));
    first = s->Take(1);
    ASSERT_EQ(first.size(), 1u);
    const auto before = s->Count().dropped;
    // Another 3000 appends push the in-flight record's segment past the limit, and it is dropped
    // before its acknowledgement arrives.
    for (int i = 0; i < 3000; ++i) s->Append(Payload(i), At(i));
    s->Ack(first[0].seq);
    EXPECT_EQ(s->Count().delivered, c.waiting) << "the late acknowledgement is not a delivery";
    EXPECT_GT(s->Count().dropped, before);

    // In memory alone: the bound is on the payloads.
    auto m = Spool::InMemory(10 * Payload(10).size());
    // Payloads 10 to 24 all have the length of Payload(10), so the ten newest, 15 to 24, fill the
    // bound exactly and the first 15 are dropped.
    for (int i = 0; i < 25; ++i) m->Append(Payload(i), At(i));
    EXPECT_EQ(m->Count().dropped, 15u);
    const auto left = Drain(*m);
    ASSERT_EQ(left.size(), 10u);
    EXPECT_EQ(left.front().payload, Payload(15));
}

TEST_F(SpoolDir, RecordsHandedOutComeAgainAfterARewindExceptThoseAcknowledged)
{
    auto s = Open();
    for (int i = 0; i < 5; ++i) s->Append(Payload(i), At(i));
    const auto taken = s->Take(5);
    ASSERT_EQ(taken.size(), 5u);
    // A taken record is not handed out again until Rewind.
    EXPECT_TRUE(s->Take(5).empty());
    s->Ack(taken[1].seq);
    s->Ack(taken[3].seq);
    s->Ack(taken[3].seq);  // twice: once counted
    // Five records were taken and two distinct ones acknowledged, which leaves three in flight.
    EXPECT_EQ(s->InFlight(), 3u);
    s->Rewind();
    const auto again = s->Take(5);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].payload, Payload(0));
    EXPECT_EQ(again[1].payload, Payload(2));
    EXPECT_EQ(again[2].payload, Payload(4));
    // The duplicate acknowledgement of record 3 is counted only once, so delivered stays at 2.
    EXPECT_EQ(s->Count().delivered, 2u);
}

TEST_F(SpoolDir, TheSpoolIsItsOwnersAndOneRunsAtATime)
{
    auto s = Open();
    s->Append("secret", At(0));
    s->Sync();
    struct stat st{};
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    // The directory's mode is 0700, and no file in it gives group or other any access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& e : fs::directory_iterator(dir_)) {
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0077, 0u) << e.path();
    }
    std::string error;
    // The first spool is still open, so a second Open of the same directory must fail with an
    // error that mentions "in use".
    EXPECT_FALSE(Spool::Open(dir_, 1 << 20, 1 << 20, error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

TEST(SpoolSize, SizesWithTheirSuffixes)
{
    // The suffixes K, M and G are powers of 1024, in either case, with an optional B. 17179869184G
    // is 2^64 bytes, one more than a uint64 can hold.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"1000", 1000}, {"64K", 64 << 10}, {"256M", 256ULL << 20}, {"2G", 2ULL << 30}, {"3g", 3ULL << 30},
        {"10MB", 10ULL << 20}, {"", std::nullopt}, {"M", std::nullopt}, {"-1", std::nullopt}, {"5T", std::nullopt},
        {"1.5M", std::nullopt}, {"99999999999999999999", std::nullopt}, {"17179869184G", std::nullopt}};
    for (const auto& [text, bytes] : cases) EXPECT_EQ(ParseSize(text), bytes) << text;
}

}  // namespace
}  // namespace velk
