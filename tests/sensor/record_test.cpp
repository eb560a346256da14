// SPDX-License-Identifier: MIT
// The reading record and its two file formats.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <nlohmann/json.hpp>
#include <string>

#include "sensor/record_csv.h"
#include "sensor/record_influx.h"
#include "sensor/record_jsonl.h"
#include "sensor/record_merge.h"

namespace velk {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// One fixed reading and time, used by several tests.
ReadingRecord Sample()
{
    // Levels whose hue, saturation and value need every digit to read back.
    return MakeReadingRecord({611, 287, 101, 777}, system_clock::time_point(milliseconds(1765551557250)));
}

// All levels zero, 50 ms after the sample.
ReadingRecord Dark() { return MakeReadingRecord({0, 0, 0, 0}, system_clock::time_point(milliseconds(1765551557300))); }

// Sets TZ for one scope.
class Zone {
public:
    // Saves the current TZ, if set, and sets the new one.
    explicit Zone(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) old_ = old;
        Set(tz);
    }
    // An empty saved value restores TZ as unset.
    ~Zone() { Set(old_.empty() ? nullptr : old_.c_str()); }

private:
    // Changing TZ has effect only after tzset re-reads it.
    static void Set(const char* tz)
    {
#ifdef _WIN32
        ::_putenv_s("TZ", tz != nullptr ? tz : "");
        ::_tzset();
#else
        if (tz != nullptr) ::setenv("TZ", tz, 1);
        else ::unsetenv("TZ");
        ::tzset();
#endif
    }


    std::string old_;
};

TEST(ReadingRecord, TheArithmeticOfTheWindow)
{
    // Blue 1000 with the blue gain exceeds the range, so blue_gained is capped at 1023. Value is
    // then 100 % because 1023 is the maximum.
    const ReadingRecord r = MakeReadingRecord({100, 200, 1000, 50}, {});
    EXPECT_EQ(r.blue, 1000);
    EXPECT_EQ(r.blueGained, 1023) << "the gain caps at 1023";
    const Hsv hsv = RgbToHsv(100, 200, 1023);
    EXPECT_EQ(r.hsv.hue, hsv.hue);
    EXPECT_EQ(r.hsv.saturation, hsv.saturation);
    EXPECT_EQ(r.hsv.value, hsv.value);
    EXPECT_EQ(r.display.hue, TruncateToInt(hsv.hue));
    EXPECT_EQ(r.display.saturation, TruncateToInt(hsv.saturation * 100.0));
    EXPECT_EQ(r.display.value, 100);
}

TEST(ReadingRecord, LocalTimeWithItsOffsetToTheMillisecond)
{
    struct Case {
        const char* tz;
        long long ms;
        const char* text;
    };
    // POSIX TZ offsets are west-positive, so JST-9 prints +09:00 and NST+3:30 prints -03:30. At
    // -750 ms the second is floored to -1 and the milliseconds are 250.
    const Case cases[] = {
        {"UTC0", 250, "1970-01-01T00:00:00.250+00:00"},
        {"JST-9", 250, "1970-01-01T09:00:00.250+09:00"},
        {"JST-9", 999, "1970-01-01T09:00:00.999+09:00"},  // the same second again
        {"NST+3:30", 250, "1969-12-31T20:30:00.250-03:30"},
#ifndef _WIN32  // the Windows C library has no local time before 1970
        {"UTC0", -750, "1969-12-31T23:59:59.250+00:00"},  // before 1970: the millisecond still counts up
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        const Zone zone(c.tz);
        EXPECT_EQ(FormatLocalTime(system_clock::time_point(milliseconds(c.ms))), c.text);
    }
}

// A German locale writes "0,5" where printf or a stream follows it.
TEST(RecordFiles, NumbersKeepTheirPointAndReadBackExactlyUnderACommaLocale)
{
#ifdef _WIN32
    GTEST_SKIP() << "the C++ library of the Windows build knows only the C locale";
#endif
    // Saves the C locale and the C++ global locale so both can be restored.
    const std::string oldC = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is installed";
    const std::locale oldCpp = std::locale::global(std::locale("de_DE.UTF-8"));
    // Checks that printf really writes a comma before relying on the locale.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale is in effect";

    const Zone zone("JST-9");
    const ReadingRecord r = Sample();
    const std::string line = CsvRecord(r);
    const std::string json = JsonLine(r);

    // Both locales are restored before the assertions below, so an ASSERT that returns early does
    // not leave the comma locale set.
    std::locale::global(oldCpp);
    std::setlocale(LC_ALL, oldC.c_str());

    EXPECT_EQ(CsvHeader(),
              "time,red,green,blue,blue_gained,clear,hue,saturation,value,hue_shown,saturation_shown,value_shown\n");
    // Under JST-9 the time carries +09:00, and blue 101 becomes 111 with the gain.
    EXPECT_EQ(line.rfind("2025-12-12T23:59:17.250+09:00,611,287,101,111,777,", 0), 0u) << line;
    ASSERT_EQ(line.back(), '\n');
    const auto back = ParseCsvRecord(line);
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(back->time, r.time);
    EXPECT_EQ(back->hsv.hue, r.hsv.hue);
    EXPECT_EQ(back->hsv.saturation, r.hsv.saturation);
    EXPECT_EQ(back->hsv.value, r.hsv.value);
    EXPECT_EQ(CsvRecord(*back), line);

    ASSERT_EQ(json.back(), '\n');
    const auto j = nlohmann::json::parse(json);
    EXPECT_EQ(j["time"], "2025-12-12T23:59:17.250+09:00");
    EXPECT_EQ(j["blue_gained"], 111);
    EXPECT_EQ(j["hue"].get<double>(), r.hsv.hue);
    EXPECT_EQ(j["saturation"].get<double>(), r.hsv.saturation);
    EXPECT_EQ(j["value_shown"], r.display.value);
}

TEST(RecordFiles, CsvQuotingByRfc4180)
{
    const std::pair<const char*, const char*> fields[] = {
        {"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"two\nlines", "\"two\nlines\""},
        {"", ""},
    };
    for (const auto& [text, quoted] : fields) EXPECT_EQ(CsvField(text), quoted);
    // CRLF is stripped, a doubled quote becomes one quote and a trailing comma gives an empty last
    // field.
    EXPECT_EQ(SplitCsvLine("a,\"b,c\",\"d\"\"e\",\r\n"), (std::vector<std::string>{"a", "b,c", "d\"e", ""}));
    // An unterminated quote is refused.
    EXPECT_FALSE(SplitCsvLine("a,\"b"));
    EXPECT_FALSE(ParseCsvRecord(CsvHeader())) << "the header is no record";
}

TEST(RecordFiles, ABoardsNameFollowsTheTimeAndReadsBack)
{
    ReadingRecord r = Sample();
    r.board = "/dev/lab, bench \"2\"";
    EXPECT_EQ(CsvHeader(false, true).rfind("time,board,red,", 0), 0u);
    // The last 12 characters are ",calibrated" and the newline.
    EXPECT_EQ(CsvHeader(true, true).substr(CsvHeader(true, true).size() - 12), ",calibrated\n");
    const std::string line = CsvRecord(r);
    const std::string plain = CsvRecord(Sample());
    // The board is the second field, quoted, with its inner quotes doubled.
    EXPECT_EQ(line, plain.substr(0, plain.find(',')) + ",\"/dev/lab, bench \"\"2\"\"\"" + plain.substr(plain.find(',')));
    const auto back = ParseCsvRecord(line);
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(back->board, r.board);
    EXPECT_EQ(CsvRecord(*back), line);
    EXPECT_FALSE(ParseCsvRecord(plain)->board) << "a single board's record has none";

    // An empty calibration still parses back alongside a board.
    r.calibration = CalibratedFields{};
    const auto calibrated = ParseCsvRecord(CsvRecord(r));
    ASSERT_TRUE(calibrated);
    EXPECT_EQ(calibrated->board, r.board);
    EXPECT_TRUE(calibrated->calibration);

    const auto j = nlohmann::ordered_json::parse(JsonLine(r));
    // In JSON the board is the second key, right after time.
    EXPECT_EQ(std::next(j.begin()).key(), "board");
    EXPECT_EQ(j["board"], *r.board);
    EXPECT_FALSE(nlohmann::json::parse(JsonLine(Sample())).contains("board"));
}

TEST(RecordFiles, InfluxLineProtocolEscapesEachPartByItsOwnRules)
{
    const struct {
        InfluxPart part;
        const char* text;
        const char* escaped;
    } cases[] = {
        {InfluxPart::Measurement, "lab velk,2=b", "lab\\ velk\\,2=b"},  // = is no separator there
        {InfluxPart::TagKey, "a b,c=d", "a\\ b\\,c\\=d"},
        {InfluxPart::TagValue, "/dev/lab bench,2=x", "/dev/lab\\ bench\\,2\\=x"},
        {InfluxPart::TagValue, "\\\\.\\COM10", "\\\\.\\COM10"},  // a backslash is itself
        {InfluxPart::TagValue, "say \"hi\"", "say\\ \"hi\""},
        {InfluxPart::FieldKey, "x=y z,w", "x\\=y\\ z\\,w"},
        {InfluxPart::StringValue, "say \"hi\", a\\b = c", "\"say \\\"hi\\\", a\\\\b = c\""},
        {InfluxPart::StringValue, "", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(InfluxEscape(c.part, c.text), c.escaped) << c.text;

    ReadingRecord r = Sample();
    const std::string line = InfluxLine(r, "/dev/lab bench,2");
    // The timestamp is written in nanoseconds: milliseconds times one million.
    const std::string ns = " 1765551557250000000\n";
    EXPECT_EQ(line.rfind("velk,board=/dev/lab\\ bench\\,2 red=611i,green=287i,blue=101i,blue_gained=111i,clear=777i,hue=" +
                             FormatDouble(r.hsv.hue) + ",saturation=" + FormatDouble(r.hsv.saturation) +
                             ",value=" + FormatDouble(r.hsv.value) + ",hue_shown=" +
                             std::to_string(r.display.hue) + "i,",
                         0),
              0u)
        << line;
    EXPECT_EQ(line.substr(line.size() - ns.size()), ns);
    r.board = "COM3";
    // When the record has its own board, that board is used in place of the argument.
    EXPECT_EQ(InfluxLine(r, "ignored").rfind("velk,board=COM3 ", 0), 0u) << "the record's own board goes first";

    // Undefined values are left out: the protocol has no null.
    r.calibration = CalibratedFields{true, {}, {}};
    r.calibration->colour.xyz = {1.5, 2, 3};
    const std::string calibrated = InfluxLine(r, "");
    EXPECT_NE(calibrated.find(",X=1.5,Y=2,Z=3,L=0,a=0,b=0,calibrated=true "), std::string::npos) << calibrated;
    r.calibration = CalibratedFields{};
    const std::string not_ = InfluxLine(r, "");
    EXPECT_NE(not_.find("i,calibrated=false "), std::string::npos) << not_;
}

TEST(RecordFiles, MergedRecordsComeOutInTheOrderTheyWereReadOnceHeld)
{
    const system_clock::time_point t0(milliseconds(1765551557000));
    auto at = [&](int ms, const char* board) {
        ReadingRecord r = MakeReadingRecord({1, 2, 3, 4}, t0 + milliseconds(ms));
        r.board = board;
        return r;
    };
    // Holds each record for 200 ms after its reading time. Records come out sorted by time, and
    // ties come out in the order added.
    RecordMerge merge(milliseconds(200));
    merge.Add(at(100, "b"));
    merge.Add(at(30, "a"));  // read earlier, handed over later
    merge.Add(at(100, "c"));
    merge.Add(at(250, "a"));
    auto boards = [](const std::vector<ReadingRecord>& records) {
        std::string s;
        for (const auto& r : records) s += *r.board;
        return s;
    };
    // At 200 ms even the reading at 30 ms has been held only 170 ms.
    EXPECT_EQ(boards(merge.Due(t0 + milliseconds(200))), "") << "nothing held long enough";
    // At 300 ms, 30 ms and both 100 ms records are due (30+200 ≤ 300 and 100+200 = 300). The one
    // at 250 ms is not.
    EXPECT_EQ(boards(merge.Due(t0 + milliseconds(300))), "abc") << "time order; a tie in the order added";
    merge.Add(at(260, "b"));
    // With the final flag set, every held record comes out regardless of hold time.
    EXPECT_EQ(boards(merge.Due(t0 + milliseconds(300), true)), "ab") << "at the end, every one held";
    EXPECT_TRUE(merge.Due(t0 + milliseconds(9000), true).empty());
}

TEST(RecordFiles, WritersPutTheHeaderOnceAndEachRecordOnItsLine)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        // Both writers share one file. CSV writes its header before the first record, and JSON
        // lines has none.
        CsvWriter csv(file);
        EXPECT_TRUE(csv.Write(Sample()));
        EXPECT_TRUE(csv.Write(Dark()));  // shorter: nothing of the one before may stay
        JsonLinesWriter jsonl(file);
        EXPECT_TRUE(jsonl.Write(Sample()));
    }
    std::rewind(file);
    // Reads up to 4096 bytes, enough for this text.
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    EXPECT_EQ(text, CsvHeader() + CsvRecord(Sample()) + CsvRecord(Dark()) + JsonLine(Sample()));
}

TEST(RecordFiles, AFailedWriteIsReportedWithItsReasonAndStaysFailed)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that is always full";
#endif
    // Every write to /dev/full fails with ENOSPC.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    CsvWriter csv(full);
    EXPECT_FALSE(csv.Write(Sample()));
    EXPECT_EQ(csv.error(), ENOSPC);
    EXPECT_FALSE(csv.ErrorText().empty());
    // Once a write has failed, later writes keep failing.
    EXPECT_FALSE(csv.Write(Sample()));
    std::fclose(full);
}

}  // namespace
}  // namespace velk
