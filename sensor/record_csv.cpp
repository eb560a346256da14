// SPDX-License-Identifier: MIT
#include "sensor/record_csv.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

namespace velk {

namespace {

template <typename T>
bool ParseNumber(const std::string& text, T& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// "YYYY-MM-DDThh:mm:ss.mmm+hh:mm" back to a time point.
std::optional<std::chrono::system_clock::time_point> ParseLocalTime(const std::string& text)
{
    int year, month, day, hour, minute, second, millis, offHours, offMinutes;
    char sign;
    int used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d%n", &year, &month, &day, &hour, &minute,
                    &second, &millis, &sign, &offHours, &offMinutes, &used) != 10 ||
        static_cast<std::size_t>(used) != text.size() || (sign != '+' && sign != '-'))
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
#ifdef _WIN32
    const std::time_t asUtc = ::_mkgmtime(&tm);
#else
    const std::time_t asUtc = ::timegm(&tm);
#endif
    const long offset = (offHours * 60L + offMinutes) * 60L * (sign == '-' ? -1 : 1);
    return std::chrono::system_clock::time_point(std::chrono::seconds(asUtc - offset) +
                                                 std::chrono::milliseconds(millis));
}

}  // namespace

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string CsvHeader()
{
    std::string line;
    for (const char* name : kRecordFieldNames) {
        if (!line.empty()) line += ',';
        line += CsvField(name);
    }
    return line + '\n';
}

std::string CsvRecord(const ReadingRecord& r)
{
    const std::string fields[kRecordFieldCount] = {
        FormatLocalTime(r.time),          std::to_string(r.red),
        std::to_string(r.green),          std::to_string(r.blue),
        std::to_string(r.blueGained),     std::to_string(r.clear),
        FormatDouble(r.hsv.hue),          FormatDouble(r.hsv.saturation),
        FormatDouble(r.hsv.value),        std::to_string(r.display.hue),
        std::to_string(r.display.saturation), std::to_string(r.display.value)};
    std::string line;
    for (int i = 0; i < kRecordFieldCount; ++i) {
        if (i > 0) line += ',';
        line += CsvField(fields[i]);
    }
    return line + '\n';
}

std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') fields.back() += c;
            else if (i + 1 < line.size() && line[i + 1] == '"') fields.back() += line[++i];
            else quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted) return std::nullopt;
    return fields;
}

std::optional<ReadingRecord> ParseCsvRecord(std::string_view line)
{
    const auto fields = SplitCsvLine(line);
    if (!fields || fields->size() != static_cast<std::size_t>(kRecordFieldCount)) return std::nullopt;
    const auto& f = *fields;
    ReadingRecord r;
    const auto time = ParseLocalTime(f[0]);
    if (!time) return std::nullopt;
    r.time = *time;
    if (!ParseNumber(f[1], r.red) || !ParseNumber(f[2], r.green) || !ParseNumber(f[3], r.blue) ||
        !ParseNumber(f[4], r.blueGained) || !ParseNumber(f[5], r.clear) || !ParseNumber(f[6], r.hsv.hue) ||
        !ParseNumber(f[7], r.hsv.saturation) || !ParseNumber(f[8], r.hsv.value) ||
        !ParseNumber(f[9], r.display.hue) || !ParseNumber(f[10], r.display.saturation) ||
        !ParseNumber(f[11], r.display.value))
        return std::nullopt;
    return r;
}

bool CsvWriter::WriteHeader()
{
    if (!headerDue_) return true;
    headerDue_ = false;
    return Put(CsvHeader());
}

bool CsvWriter::Write(const ReadingRecord& record) { return WriteHeader() && Put(CsvRecord(record)); }

}  // namespace velk
