// SPDX-License-Identifier: MIT
#include "sensor/calibration_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "sensor/record_csv.h"

namespace velk {

namespace {

// Some thousands of references; more is not a reference list.
constexpr std::uintmax_t kMaxListSize = 1 << 20;

// The order here must match kColumnNames. Red, green, blue and clear must stay consecutive,
// because the parser reaches them as kRed + i.
enum Column { kName, kX, kY, kZ, kSmallX, kSmallY, kLux, kRed, kGreen, kBlue, kClear, kSamples, kCap, kInt, kLed,
              kOffsetMode, kColumnCount };
const char* const kColumnNames[kColumnCount] = {"name", "X",    "Y",     "Z",       "x",   "y",   "lux",   "red",
                                                "green", "blue", "clear", "samples", "cap", "int", "led", "offset_mode"};
// These groups are used only by ReadHeader, to check that each group is complete or absent.
constexpr Column kSampleColumns[] = {kX, kY, kZ};
constexpr Column kLightColumns[] = {kSmallX, kSmallY, kLux};
constexpr Column kReadingColumns[] = {kRed, kGreen, kBlue, kClear, kSamples, kCap, kInt, kLed, kOffsetMode};

// Spaces and tabs are stripped at both ends, and a trailing carriage return as well, so files with
// CRLF line ends parse like LF ones.
std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Inner quotes are not escaped; the result is used only inside error messages.
std::string Quoted(std::string_view s)
{
    std::string quoted(1, '"');
    quoted.append(s);
    quoted += '"';
    return quoted;
}

// One line's fields by the header's columns; the first failure is kept.
class Row {
public:
    // The Row keeps references to the fields and the column index, so both must outlive it; in the
    // parser they live in the loop body.
    Row(const std::vector<std::string>& fields, const int (&index)[kColumnCount]) : fields_(fields), index_(index) {}

    std::string error;
    std::string column;  // of the first failure, when it lies in one field

    bool Has(Column c) const { return index_[c] >= 0; }
    // A column the header lacks reads as empty text, so emptiness checks work the same way whether
    // a column is missing or blank.
    std::string_view Text(Column c) const { return Has(c) ? Trimmed(fields_[static_cast<std::size_t>(index_[c])]) : ""; }

    // from_chars must consume the whole trimmed field. An empty field, a trailing character
    // ("1.5x"), an overflow, a leading '+' (which from_chars does not accept) or a parsed "inf" or
    // "nan" all fail, naming the column.
    bool Number(Column c, double& out)
    {
        const std::string_view t = Text(c);
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(out))
            return Fail(Quoted(t) + " is not a number (" + kColumnNames[c] + ")", kColumnNames[c]);
        return true;
    }
    // The value is written to out even when it then fails the range check; callers stop at the
    // first false and do not use it.
    bool Whole(std::string_view t, const char* what, long long low, long long high, long long& out)
    {
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        if (t.empty() || ec != std::errc() || end != t.data() + t.size())
            return Fail(Quoted(t) + " is not a whole number (" + what + ")", what);
        if (out < low || out > high)
            return Fail(std::string(what) + " " + std::string(t) + " is out of range (" + std::to_string(low) + " to " +
                            std::to_string(high) + ")",
                        what);
        return true;
    }
    // The field is split on whitespace into exactly four words, each a whole number from 0 to
    // high. "15 15 15 15" passes, but "15,15,15,15" is a single word and fails.
    bool Registers(Column c, long long high, RegisterValues& out)
    {
        const std::string all(Text(c));
        std::istringstream words(all);
        std::vector<std::string> parts;
        for (std::string word; words >> word;) parts.push_back(word);
        if (parts.size() != 4)
            return Fail(Quoted(all) + " is not 4 whole numbers (" + kColumnNames[c] + ")", kColumnNames[c]);
        for (std::size_t i = 0; i < 4; ++i) {
            long long v = 0;
            if (!Whole(parts[i], kColumnNames[c], 0, high, v)) return false;
            out[i] = static_cast<std::uint32_t>(v);
        }
        return true;
    }
    // Only the first failure is kept, and false is returned so that checks can be chained with ||
    // and the earliest message survives.
    bool Fail(const std::string& why, const std::string& at)
    {
        if (error.empty()) error = why, column = at;
        return false;
    }

private:
    const std::vector<std::string>& fields_;
    const int (&index_)[kColumnCount];
};

// Where each column is in the header (-1: not there); false with the reason
// when the header is not one.
bool ReadHeader(const std::vector<std::string>& fields, int (&index)[kColumnCount], std::string& why)
{
    // -1 marks a column the header does not name; Row::Has and the field count at 573 rely on it.
    std::fill(std::begin(index), std::end(index), -1);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view name = Trimmed(fields[i]);
        int c = 0;
        while (c < kColumnCount && name != kColumnNames[c]) ++c;
        if (c == kColumnCount) return why = "unknown column " + Quoted(name), false;
        if (index[c] >= 0) return why = "column " + Quoted(name) + " twice", false;
        index[c] = static_cast<int>(i);
    }
    auto count = [&](const auto& group) {
        int n = 0;
        for (Column c : group) n += index[c] >= 0;
        return n;
    };
    // Each group is counted; the checks below need the sample group or the light group complete
    // and the other absent. For example, X, Y, Z together with lux is refused.
    const int sample = count(kSampleColumns), light = count(kLightColumns), reading = count(kReadingColumns);
    if (index[kName] < 0) return why = "the header has no \"name\" column", false;
    if (!((sample == 3 && light == 0) || (sample == 0 && light == 3)))
        return why = "the header needs the columns X, Y, Z (a sample) or x, y, lux (a light)", false;
    // The nine reading columns come all together or not at all; any partial set is refused here
    // rather than line by line.
    if (reading != 0 && reading != static_cast<int>(std::size(kReadingColumns)))
        return why = "the header needs all of red, green, blue, clear, samples, cap, int, led, offset_mode or none",
               false;
    return true;
}

}  // namespace

// The first line that is neither blank nor a comment is the header, and each later such line is
// one reference. The first failure returns nullopt for the whole text, so nothing partial is ever
// returned.
std::optional<ImportedReferences> ParseReferenceCsv(std::string_view text, std::string* reason,
                                                    ReferenceCsvProblem* problem)
{
    // The reason and the problem are filled only when the caller passed somewhere to put them;
    // either pointer may be null.
    auto fail = [&](int line, const std::string& why, const std::string& column = {}) -> std::optional<ImportedReferences> {
        if (reason != nullptr) *reason = "line " + std::to_string(line) + ": " + why;
        if (problem != nullptr) *problem = {line, column};
        return std::nullopt;
    };
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a spreadsheet's byte order mark
    ImportedReferences out;
    int index[kColumnCount];
    bool headerRead = false;
    int lineNumber = 0;
    while (!text.empty()) {
        // A last line with no newline is still read: find returns npos, so substr takes the rest
        // and remove_prefix empties the text.
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        const std::string_view content = Trimmed(line);
        // The line number is counted before blank and comment lines are skipped, so messages give
        // the line as it stands in the file.
        if (content.empty() || content.front() == '#') continue;
        // The untrimmed line is split; a trailing carriage return ends up in the last field, where
        // Trimmed removes it.
        const auto fields = SplitCsvLine(line);
        if (!fields) return fail(lineNumber, "a quote is not closed");
        if (!headerRead) {
            std::string why;
            if (!ReadHeader(*fields, index, why)) return fail(lineNumber, why);
            headerRead = true;
            continue;
        }
        int columns = 0;
        // A data line must have exactly as many fields as the header named columns, so a header of
        // five columns refuses a line of four or six.
        for (int i : index) columns += i >= 0;
        if (fields->size() != static_cast<std::size_t>(columns))
            return fail(lineNumber, std::to_string(fields->size()) + " fields, the header has " + std::to_string(columns));

        Row row(*fields, index);
        const std::string name(row.Text(kName));
        if (name.empty()) return fail(lineNumber, "no name", kColumnNames[kName]);
        std::optional<CalibrationReference> ref;
        std::string why;
        double v[3] = {};
        // ReadHeader has guaranteed that either all of X, Y, Z or all of x, y, lux are present, so
        // testing for X alone chooses the kind.
        if (row.Has(kX)) {
            if (!row.Number(kX, v[0]) || !row.Number(kY, v[1]) || !row.Number(kZ, v[2])) return fail(lineNumber, row.error, row.column);
            ref = SampleReference(name, {v[0], v[1], v[2]}, &why);
        } else {
            if (!row.Number(kSmallX, v[0]) || !row.Number(kSmallY, v[1]) || !row.Number(kLux, v[2]))
                return fail(lineNumber, row.error, row.column);
            ref = LightReference(name, {v[0], v[1]}, v[2], &why);
        }
        if (!ref) return fail(lineNumber, Quoted(name) + " " + why);

        // When the reading columns are absent from the header, Text gives "" for each, so empty is
        // 9; the Has(kRed) tests below tell that case from a line that left them blank.
        int empty = 0;
        for (Column c : kReadingColumns) empty += row.Text(c).empty();
        if (row.Has(kRed) && empty == 0) {
            MeasuringConditions conditions;
            long long samples = 0, led = 0;
            const std::string_view mode = row.Text(kOffsetMode);
            for (std::size_t i = 0; i < 4; ++i)
                if (!row.Number(static_cast<Column>(kRed + i), ref->mean[i])) return fail(lineNumber, row.error, row.column);
            if (!row.Whole(row.Text(kSamples), "samples", 1, 1000000, samples) ||
                !row.Registers(kCap, 255, conditions.gains.cap) ||
                !row.Registers(kInt, 65535, conditions.gains.integration) ||
                !row.Whole(row.Text(kLed), "led", 0, 255, led))
                return fail(lineNumber, row.error, row.column);
            if (mode != "on" && mode != "off")
                return fail(lineNumber, Quoted(mode) + " is not on or off (offset_mode)", kColumnNames[kOffsetMode]);
            conditions.ledLevel = static_cast<int>(led);
            conditions.offsetMode = mode == "on";
            // The levels are range-checked only after every field has parsed, so a malformed field
            // is reported before an out-of-range one.
            for (std::size_t i = 0; i < 4; ++i)
                if (ref->mean[i] < 0 || ref->mean[i] > kLevelMax)
                    return fail(lineNumber,
                                std::string(kColumnNames[kRed + i]) + " " + FormatDouble(ref->mean[i]) +
                                    " is out of range (0 to 1023)",
                                kColumnNames[kRed + i]);
            // A saturated mean is not usable as a reference; SaturationOf's text names the
            // channel.
            if (const auto saturated = SaturationOf(ref->mean, conditions.offsetMode))
                return fail(lineNumber, Quoted(name) + " is not a reference: " + *saturated);
            if (!out.conditions) {
                out.conditions = conditions;
                out.conditionsLine = lineNumber;
            } else if (*out.conditions != conditions) {
                return fail(lineNumber, "other conditions than line " + std::to_string(out.conditionsLine) + "'s");
            }
            ref->samples = static_cast<int>(samples);
        } else if (row.Has(kRed) && empty != static_cast<int>(std::size(kReadingColumns))) {
            for (Column c : kReadingColumns)
                if (row.Text(c).empty())
                    return fail(lineNumber,
                                std::string("no ") + kColumnNames[c] + " (give all of the readings' columns or none)",
                                kColumnNames[c]);
        }
        out.references.push_back(std::move(*ref));
    }
    // An empty text, or one of only comments, ends here, reporting the last line counted.
    if (!headerRead) return fail(lineNumber, "no header line");
    // A header with no data lines is refused as well.
    if (out.references.empty()) return fail(lineNumber, "no references");
    return out;
}

std::optional<ImportedReferences> LoadReferenceCsv(const std::filesystem::path& file, std::string* reason,
                                                   ReferenceCsvProblem* problem)
{
    auto fail = [&](const std::string& why) -> std::optional<ImportedReferences> {
        if (reason != nullptr) *reason = file.string() + ": " + why;
        return std::nullopt;
    };
    std::error_code ec;
    // The size is checked before anything is read, so a file over kMaxListSize (1,048,576 bytes)
    // is refused without loading it.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return fail(ec.message());
    if (size > kMaxListSize) return fail("too large for a list of references (" + std::to_string(size) + " bytes)");
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot be read");
    std::ostringstream text;
    // The whole file is read into memory, which the size check above bounds, and then parsed in
    // one go.
    text << in.rdbuf();
    std::string why;
    auto imported = ParseReferenceCsv(text.str(), &why, problem);
    // The parser's "line N: why" is prefixed with the path by fail; the problem was already filled
    // by the parser.
    if (!imported) return fail(why);
    return imported;
}

}  // namespace velk
