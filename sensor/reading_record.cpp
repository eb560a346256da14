// SPDX-License-Identifier: MIT
#include "sensor/reading_record.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace velk {

[[gnu::hot]] ReadingRecord MakeReadingRecord(const Levels& reading, std::chrono::system_clock::time_point time)
{
    ReadingRecord r;
    r.time = time;
    r.red = reading.red;
    r.green = reading.green;
    r.blue = reading.blue;
    r.blueGained = ApplyBlueGain(reading.blue);
    r.clear = reading.clear;
    r.hsv = RgbToHsv(r.red, r.green, r.blueGained);
    r.display = ToDisplay(r.hsv);
    return r;
}

[[gnu::hot]] void AppendLocalTime(std::string& out, std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto since = time.time_since_epoch();
    auto secs = duration_cast<seconds>(since);
    auto millis = duration_cast<milliseconds>(since - secs).count();
    if (millis < 0) {  // before 1970: floor, not truncate
        millis += 1000;
        secs -= seconds(1);
    }
    const std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm tm{};
#ifdef _WIN32
    // No tm_gmtoff: the offset is how far the local fields stand from the
    // UTC ones (at most a day apart).
    std::tm utc{};
    if (::localtime_s(&tm, &t) != 0 || ::gmtime_s(&utc, &t) != 0) return;
    const long days = tm.tm_year != utc.tm_year ? (tm.tm_year > utc.tm_year ? 1 : -1) : tm.tm_yday - utc.tm_yday;
    const long offset = days * 1440 + (tm.tm_hour - utc.tm_hour) * 60L + (tm.tm_min - utc.tm_min);  // minutes east of UTC
#else
    // A stream stamps every reading, many within one second: the zone's rules
    // are looked up once a second (per thread), and again when a tzset() has
    // changed the zone's names or offset.
    struct Zone {
        long timezone;
        const char* names[2];
        bool operator==(const Zone&) const = default;
    };
    struct LastSecond {
        std::time_t t = 0;
        Zone zone{};
        std::tm tm{};
        bool valid = false;
    };
    thread_local LastSecond last;
    const auto zoneNow = [] { return Zone{::timezone, {::tzname[0], ::tzname[1]}}; };
    if (!last.valid || last.t != t || !(last.zone == zoneNow())) {
        last.valid = ::localtime_r(&t, &last.tm) != nullptr;
        if (!last.valid) return;
        last.t = t;
        last.zone = zoneNow();  // as the first lookup of all sets it
    }
    tm = last.tm;
    const long offset = tm.tm_gmtoff / 60;  // minutes east of UTC
#endif
    const long absOffset = offset < 0 ? -offset : offset;
    const int year = tm.tm_year + 1900;
    if (year < 0 || year > 9999) {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", year, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis), offset < 0 ? '-' : '+',
                      absOffset / 60, absOffset % 60);
        out += text;
        return;
    }
    // Every record is stamped: digits by hand, not printf's machinery, whose
    // code a streaming process would otherwise bring back into cache per line.
    char text[] = "0000-00-00T00:00:00.000+00:00";
    const auto put = [&text](int at, long value, int width) {
        for (int i = at + width - 1; i >= at; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
    };
    put(0, year, 4);
    put(5, tm.tm_mon + 1, 2);
    put(8, tm.tm_mday, 2);
    put(11, tm.tm_hour, 2);
    put(14, tm.tm_min, 2);
    put(17, tm.tm_sec, 2);
    put(20, static_cast<long>(millis), 3);
    text[23] = offset < 0 ? '-' : '+';
    put(24, absOffset / 60 % 100, 2);
    put(27, absOffset % 60, 2);
    out.append(text, sizeof text - 1);
}

std::string FormatLocalTime(std::chrono::system_clock::time_point time)
{
    std::string text;
    AppendLocalTime(text, time);
    return text;
}

std::string FormatDouble(double value)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc()) return "nan";
    return std::string(text, end);
}

}  // namespace velk
