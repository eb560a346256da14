// SPDX-License-Identifier: MIT
#include "sensor/record_csv.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <ctime>

namespace velk {

namespace {

// Accepts the text only when from_chars reads all of it, so "12" parses while "12x", " 12" and ""
// fail, as does a value out of T's range; from_chars takes no leading "+" and ignores the locale.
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
    // %n is not counted in sscanf's result, so ten conversions plus a %n equal to the text's
    // length mean the whole text matched with nothing left over.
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
    // The wall-clock fields were read as UTC above, so the offset is taken away: "+05:30" gives
    // (5*60+30)*60 = 19800 seconds less, and a '-' sign makes it negative so the seconds are added
    // instead.
    const long offset = (offHours * 60L + offMinutes) * 60L * (sign == '-' ? -1 : 1);
    return std::chrono::system_clock::time_point(std::chrono::seconds(asUtc - offset) +
                                                 std::chrono::milliseconds(millis));
}

// ",<number>" at `at`, which has room for the longest a double can need.
template <typename T>
[[gnu::hot]] char* PutNumber(char* at, char* end, T value)
{
    *at++ = ',';
    // On failure the comma stays and the field is left empty.
    const auto [next, ec] = std::to_chars(at, end, value);
    return ec == std::errc() ? next : at;
}

// Adds the reading count, then one field per deviation, left empty where a deviation is undefined,
// so a spread always adds the same number of fields.
void AppendSpread(std::string& line, const std::optional<CalibratedSpread>& spread)
{
    if (!spread) return;
    (line += ',') += std::to_string(spread->readings);
    for (const auto& deviation : spread->deviation) {
        line += ',';
        if (deviation) line += FormatDouble(*deviation);
    }
}

}  // namespace

std::string CsvField(std::string_view text)
{
    // Text without a comma, quote, carriage return or line feed comes back as it is; otherwise
    // `say "hi", ok` becomes `"say ""hi"", ok"`.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string CsvHeader(bool withCalibration, bool withBoard, bool withSpread)
{
    std::string line;
    for (const char* name : kRecordFieldNames) {
        if (!line.empty()) line += ',';
        line += CsvField(name);
        // The board's column goes in just after the first field, and only when the whole line so
        // far is exactly "time"; once more fields follow, the comparison can no longer match.
        if (withBoard && line == "time") line += ',' + CsvField(kBoardFieldName);
    }
    if (withCalibration)
        for (const char* name : kCalibratedFieldNames) line += ',' + CsvField(name);
    // The spread's names follow the calibrated ones, so withSpread without withCalibration changes
    // nothing.
    if (withCalibration && withSpread)
        for (const char* name : kSpreadFieldNames) line += ',' + CsvField(name);
    return line + '\n';
}

std::string CsvRecord(const ReadingRecord& r)
{
    std::string line;
    line.reserve(r.calibration ? 320 : 160);
    AppendCsvRecord(line, r);
    return line;
}

// This runs once per reading while streaming, where every allocation, printf
// call and page of code is paid per line: the numbers are put together on the
// stack with to_chars and appended at once.
[[gnu::hot]] void AppendCsvRecord(std::string& line, const ReadingRecord& r)
{
    AppendLocalTime(line, r.time);  // never needs quoting
    if (r.board) (line += ',') += CsvField(*r.board);
    // Eleven numbers (five levels, three HSV parts, three shown values): 11*25+2 = 277 bytes hold
    // each with its comma, plus the line feed.
    char text[11 * 25 + 2];  // a comma and at most 24 characters each, the line feed
    char* const end = text + sizeof text;
    char* at = text;
    for (const std::int32_t level : {r.red, r.green, r.blue, r.blueGained, r.clear}) at = PutNumber(at, end, level);
    // to_chars writes the shortest text that reads back to the same double, with "." whatever the
    // locale, which ParseNumber can read back.
    for (const double part : {r.hsv.hue, r.hsv.saturation, r.hsv.value}) at = PutNumber(at, end, part);
    for (const int shown : {r.display.hue, r.display.saturation, r.display.value}) at = PutNumber(at, end, shown);
    // Without calibration the line feed ends the buffer here; with it the calibrated fields follow
    // and the line feed comes last.
    if (!r.calibration) *at++ = '\n';
    line.append(text, static_cast<std::size_t>(at - text));
    if (!r.calibration) return;

    const CalibratedFields& f = *r.calibration;
    const CalibratedColour& c = f.colour;
    if (!f.calibrated) {
        // Ten empty value fields, then "false", for eleven calibrated columns: the same count as a
        // calibrated line, which ParseCsvRecord needs to tell the shapes apart.
        line += ",,,,,,,,,,,false";
        AppendSpread(line, f.spread);
        line += '\n';
        return;
    }
    // Indexes 3 to 6 start empty and are filled only when chromaticity or temperature is defined,
    // so an undefined pair leaves two empty fields.
    std::string calibrated[kCalibratedFieldCount] = {
        FormatDouble(c.xyz.X), FormatDouble(c.xyz.Y), FormatDouble(c.xyz.Z), {}, {}, {}, {},
        FormatDouble(c.lab.L), FormatDouble(c.lab.a), FormatDouble(c.lab.b), "true"};
    if (c.xy) {
        calibrated[3] = FormatDouble(c.xy->x);
        calibrated[4] = FormatDouble(c.xy->y);
    }
    if (c.cct) {
        calibrated[5] = FormatDouble(c.cct->kelvin);
        calibrated[6] = FormatDouble(c.cct->duv);
    }
    for (const std::string& field : calibrated) (line += ',') += field;
    AppendSpread(line, f.spread);
    line += '\n';
}

std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line)
{
    // The line feed goes first, then a carriage return, so both "\n" and "\r\n" endings are
    // dropped.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // One field to start with: an empty line gives a single empty field, and each comma outside
    // quotes opens another, so "a," gives "a" and "".
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote adds one quote and a single one closes: `"x""y",z`
            // gives `x"y` and `z`.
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
    // An open quote at the end means the field runs past this line, which is not read across
    // lines.
    if (quoted) return std::nullopt;
    return fields;
}

std::optional<ReadingRecord> ParseCsvRecord(std::string_view line)
{
    auto fields = SplitCsvLine(line);
    if (!fields) return std::nullopt;
    ReadingRecord r;
    // A board's field after the time: one field more than either shape.
    if (fields->size() == static_cast<std::size_t>(kRecordFieldCount + 1) ||
        fields->size() == static_cast<std::size_t>(kRecordFieldCount + kCalibratedFieldCount + 1)) {
        r.board = (*fields)[1];
        fields->erase(fields->begin() + 1);
    }
    // A line with spread fields matches neither count and is refused; the header matches one, but
    // its first field fails as a time below.
    if (fields->size() != static_cast<std::size_t>(kRecordFieldCount) &&
        fields->size() != static_cast<std::size_t>(kRecordFieldCount + kCalibratedFieldCount))
        return std::nullopt;
    const auto& f = *fields;
    const auto time = ParseLocalTime(f[0]);
    if (!time) return std::nullopt;
    r.time = *time;
    if (!ParseNumber(f[1], r.red) || !ParseNumber(f[2], r.green) || !ParseNumber(f[3], r.blue) ||
        !ParseNumber(f[4], r.blueGained) || !ParseNumber(f[5], r.clear) || !ParseNumber(f[6], r.hsv.hue) ||
        !ParseNumber(f[7], r.hsv.saturation) || !ParseNumber(f[8], r.hsv.value) ||
        !ParseNumber(f[9], r.display.hue) || !ParseNumber(f[10], r.display.saturation) ||
        !ParseNumber(f[11], r.display.value))
        return std::nullopt;
    if (f.size() == static_cast<std::size_t>(kRecordFieldCount)) return r;
    // c[0] to c[10] are the calibrated columns in AppendCsvRecord's order: X, Y, Z, x, y, kelvin,
    // duv, L, a, b, then the calibrated flag.
    const std::string* c = &f[kRecordFieldCount];
    CalibratedFields fields_;
    // An uncalibrated line must have all ten value fields empty, as AppendCsvRecord writes it.
    if (c[10] == "false") {
        for (int i = 0; i < 10; ++i)
            if (!c[i].empty()) return std::nullopt;
        r.calibration = fields_;
        return r;
    }
    if (c[10] != "true") return std::nullopt;
    fields_.calibrated = true;
    CalibratedColour& colour = fields_.colour;
    if (!ParseNumber(c[0], colour.xyz.X) || !ParseNumber(c[1], colour.xyz.Y) || !ParseNumber(c[2], colour.xyz.Z) ||
        !ParseNumber(c[7], colour.lab.L) || !ParseNumber(c[8], colour.lab.a) || !ParseNumber(c[9], colour.lab.b))
        return std::nullopt;
    // Both of a pair or neither.
    if (c[3].empty() != c[4].empty() || c[5].empty() != c[6].empty()) return std::nullopt;
    if (!c[3].empty()) {
        Chromaticity xy;
        if (!ParseNumber(c[3], xy.x) || !ParseNumber(c[4], xy.y)) return std::nullopt;
        colour.xy = xy;
        // u'v' is not in the line; it is worked out again from x and y.
        colour.uvPrime = ToUvPrime(xy);
    }
    if (!c[5].empty()) {
        ColourTemperature t;
        if (!ParseNumber(c[5], t.kelvin) || !ParseNumber(c[6], t.duv)) return std::nullopt;
        colour.cct = t;
    }
    r.calibration = fields_;
    return r;
}

bool CsvWriter::WriteHeader()
{
    // Already written, or not wanted because the file has its header.
    if (!headerDue_) return true;
    // Cleared before Put, so a failed header is not tried again; Put keeps its error, so every
    // later write fails anyway.
    headerDue_ = false;
    return Put(CsvHeader(withCalibration_, withBoard_, withSpread_));
}

[[gnu::hot]] bool CsvWriter::Write(const ReadingRecord& record)
{
    if (headerDue_ && !WriteHeader()) return false;
    // line_ keeps its capacity from one record to the next, so the line is usually built without
    // allocating.
    line_.clear();
    AppendCsvRecord(line_, record);
    return Put(line_);
}

}  // namespace velk
