// SPDX-License-Identifier: MIT
#include "cli/output.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "sensor/record_csv.h"
#include "sensor/record_influx.h"
#include "sensor/record_jsonl.h"

namespace velk::cli {

namespace {

// A reading as a person reads it on a terminal: the window's numbers.
class TableWriter : public RecordWriter {
public:
    // withCalibration adds the calibrated columns to the header and the lines; withBoard puts a
    // 17-character board column in front of each line.
    TableWriter(std::FILE* out, bool withCalibration, bool withBoard)
        : RecordWriter(out), withCalibration_(withCalibration), withBoard_(withBoard)
    {
    }
    // Builds the whole text of one record (the header before the first record, the record's line,
    // and for an average its spread line) in one string, then hands it to Put in one call.
    bool Write(const ReadingRecord& r) override
    {
        std::string text;
        // headerDue_ starts true and is cleared here, so the header is written once per writer,
        // before its first record.
        if (headerDue_) {
            // "board            " is 17 characters wide, the same as the "%-16s " field below, so
            // the header lines up with the board names.
            if (withBoard_) text = "board            ";
            text += "time                             R     G     B    B'     C     H    S    V";
            if (withCalibration_)
                text += "        X        Y        Z       x       y     CCT      Duv       L*      a*      b*";
            text += '\n';
            headerDue_ = false;
        }
        if (withBoard_) {
            char board[64];
            // A record without a board gets 16 spaces; a longer name is not cut by %-16s and
            // pushes the rest of its line to the right.
            std::snprintf(board, sizeof board, "%-16s ", r.board.value_or("").c_str());
            text += board;
        }
        char line[320];
        int n = std::snprintf(line, sizeof line, "%-29s %5d %5d %5d %5d %5d %5d %4d %4d",
                              FormatLocalTime(r.time).c_str(), r.red, r.green, r.blue, r.blueGained, r.clear,
                              r.display.hue, r.display.saturation, r.display.value);
        // Kept as the width of the level columns (time through V) so the spread label below can be
        // padded to end where they end; with a 29-character time this is 29 + 6*6 + 2*5 = 75.
        const int levelsWidth = n;
        if (r.calibration && r.calibration->calibrated) {
            const CalibratedColour& c = r.calibration->colour;
            // Placeholders as wide as the formatted fields: " %7.4f %7.4f" gives 16 characters,
            // like "       -       -", and " %7.0f %8.5f" gives 17, so a missing chromaticity or
            // CCT keeps the Lab columns in place.
            char xy[32] = "       -       -", cct[32] = "       -        -";
            if (c.xy) std::snprintf(xy, sizeof xy, " %7.4f %7.4f", c.xy->x, c.xy->y);
            if (c.cct) std::snprintf(cct, sizeof cct, " %7.0f %8.5f", c.cct->kelvin, c.cct->duv);
            // Appended at offset n after the levels, with the xy and CCT parts spliced in by %s
            // between XYZ and Lab.
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %8.3f %8.3f %8.3f%s%s %8.3f %7.3f %7.3f",
                               c.xyz.X, c.xyz.Y, c.xyz.Z, xy, cct, c.lab.L, c.lab.a, c.lab.b);
        } else if (r.calibration) {
            // A calibration block that is not calibrated gets a marker; a record with no
            // calibration block gets nothing after its levels.
            std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "  (not calibrated)");
        }
        text += line;
        text += '\n';
        // An average: under its values, how far a single one of its readings strays.
        if (r.calibration && r.calibration->calibrated && r.calibration->spread) {
            const CalibratedSpread& s = *r.calibration->spread;
            // Each column's width and format match the calibrated columns in order (X, Y, Z, x, y,
            // CCT, Duv, L*, a*, b*), and each cell is preceded by one space as those fields are,
            // so every deviation sits under its value.
            static constexpr struct {
                int width;
                const char* format;
            } kColumns[kSpreadValueCount] = {{8, "%8.3f"}, {8, "%8.3f"}, {8, "%8.3f"}, {7, "%7.4f"}, {7, "%7.4f"},
                                             {7, "%7.0f"}, {8, "%8.5f"}, {8, "%8.3f"}, {7, "%7.3f"}, {7, "%7.3f"}};
            char label[64];
            std::snprintf(label, sizeof label, "  sd of one of %d readings", s.readings);
            std::string spread = label;
            // The label is padded to levelsWidth so the first cell starts under X. For example, "
            // sd of one of 10 readings" (26 characters) is padded to 75; a label wider than the
            // levels keeps its length and shifts the cells right.
            spread.resize(static_cast<std::size_t>(std::max(levelsWidth, static_cast<int>(spread.size()))), ' ');
            // 17 spaces take the board column's place.
            if (withBoard_) spread.insert(0, 17, ' ');
            for (int i = 0; i < kSpreadValueCount; ++i) {
                char cell[32];
                const auto& d = s.deviation[static_cast<std::size_t>(i)];
                // A deviation without a value prints a "-" right-aligned in the column's width.
                if (d) std::snprintf(cell, sizeof cell, kColumns[i].format, *d);
                else std::snprintf(cell, sizeof cell, "%*s", kColumns[i].width, "-");
                (spread += ' ') += cell;
            }
            text += spread + '\n';
        }
        return Put(text);
    }

private:
    bool headerDue_ = true;
    bool withCalibration_;
    bool withBoard_;
};

// Strings are taken as they are, integers in decimal, and doubles through FormatDouble; CSV cells
// go through this.
std::string Text(const Cell& cell)
{
    if (const auto* s = std::get_if<std::string>(&cell)) return *s;
    if (const auto* i = std::get_if<long long>(&cell)) return std::to_string(*i);
    return FormatDouble(std::get<double>(cell));
}

// A table is for reading: six significant digits are plenty there.
std::string TableText(const Cell& cell)
{
    // Only doubles differ from Text: %.6g turns 0.123456789 into 0.123457 and 1234567.0 into
    // 1.23457e+06.
    if (const auto* d = std::get_if<double>(&cell)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", *d);
        return text;
    }
    return Text(cell);
}

}  // namespace

// The newline is joined to the text first, so the whole line reaches std::cerr in one insertion.
void Say(const std::string& text) { std::cerr << (text + '\n') << std::flush; }

Format Resolve(Format format, std::FILE* out)
{
    if (format != Format::Auto) return format;
    // Decided by the stream's descriptor: a terminal gets Table, while a pipe or a file gets Csv.
    return ::isatty(::fileno(out)) ? Format::Table : Format::Csv;
}

std::unique_ptr<RecordWriter> MakeRecordWriter(Format format, std::FILE* out, bool withHeader, bool withCalibration,
                                               bool withBoard, const std::string& board, bool withSpread)
{
    // Switching on the resolved format means Auto never reaches a writer; Csv breaks out of the
    // switch to the CSV writer below.
    switch (Resolve(format, out)) {
    case Format::Jsonl: return std::make_unique<JsonLinesWriter>(out);
    case Format::Table: return std::make_unique<TableWriter>(out, withCalibration, withBoard);
    case Format::Influx: return std::make_unique<InfluxWriter>(out, board);
    case Format::Csv:
    // Resolve never returns Auto; it is listed so that the switch names every enumerator.
    case Format::Auto: break;
    }
    return std::make_unique<CsvWriter>(out, withHeader, withCalibration, withBoard, withSpread);
}

bool PrintRows(Format format, std::FILE* out, const Rows& rows)
{
    std::string text;
    switch (Resolve(format, out)) {
    case Format::Jsonl:
        // Each row becomes one ordered_json object keyed by column name, in column order; cells
        // past the last column are dropped. std::visit stores a string, integer or double with its
        // own JSON type.
        for (const auto& row : rows.rows) {
            nlohmann::ordered_json j;
            for (std::size_t i = 0; i < row.size() && i < rows.columns.size(); ++i)
                std::visit([&](const auto& v) { j[rows.columns[i]] = v; }, row[i]);
            text += j.dump() + '\n';
        }
        break;
    // Influx falls through to the table layout.
    case Format::Influx:  // stream's records only: the options refuse it elsewhere
    case Format::Table: {
        // Each column is as wide as the widest of its header and its cells' TableText; this is
        // measured over all rows before any line is built.
        std::vector<std::size_t> width(rows.columns.size());
        for (std::size_t i = 0; i < width.size(); ++i) width[i] = rows.columns[i].size();
        for (const auto& row : rows.rows)
            for (std::size_t i = 0; i < row.size() && i < width.size(); ++i)
                width[i] = std::max(width[i], TableText(row[i]).size());
        // Columns are joined by two spaces, and every cell but the last is padded to its width, so
        // lines have no trailing blanks. With widths {4,3}, the cells {"ab","x"} give "ab    x".
        auto line = [&](const std::vector<std::string>& cells) {
            std::string l;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (i > 0) l += "  ";
                l += cells[i];
                if (i + 1 < cells.size()) l += std::string(width[i] - std::min(width[i], cells[i].size()), ' ');
            }
            return l + '\n';
        };
        text += line(rows.columns);
        for (const auto& row : rows.rows) {
            std::vector<std::string> cells;
            for (const auto& c : row) cells.push_back(TableText(c));
            text += line(cells);
        }
        break;
    }
    case Format::Csv:
    case Format::Auto: {
        auto line = [](const std::vector<std::string>& cells) {
            std::string l;
            // Fields are joined by commas, each passed through CsvField; there is no padding.
            for (std::size_t i = 0; i < cells.size(); ++i) l += (i > 0 ? "," : "") + CsvField(cells[i]);
            return l + '\n';
        };
        text += line(rows.columns);
        for (const auto& row : rows.rows) {
            std::vector<std::string> cells;
            for (const auto& c : row) cells.push_back(Text(c));
            text += line(cells);
        }
        break;
    }
    }
    // The whole document is built in memory and written in one fwrite. It succeeds only if every
    // byte was written and the flush succeeded.
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

bool PrintRecords(Format format, std::FILE* out, const std::vector<Record>& records)
{
    const Format resolved = Resolve(format, out);
    if (resolved == Format::Jsonl) {
        std::string text;
        for (const Record& r : records) {
            nlohmann::ordered_json j;
            j["kind"] = r.kind;
            // "kind" is the first key, followed by the record's fields in their own order.
            for (const auto& [key, value] : r.fields) std::visit([&](const auto& v) { j[key] = v; }, value);
            text += j.dump() + '\n';
        }
        return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    }
    if (resolved == Format::Csv || resolved == Format::Auto) {
        // The columns are "kind", then every field name in the order it is first seen across all
        // records. For example, records a{x,y} and b{y,z} give kind,x,y,z.
        Rows rows{{"kind"}, {}};
        for (const Record& r : records)
            for (const auto& field : r.fields)
                if (std::find(rows.columns.begin(), rows.columns.end(), field.first) == rows.columns.end())
                    rows.columns.push_back(field.first);
        for (const Record& r : records) {
            // Every cell starts as an empty string, so a record leaves the other kinds' columns
            // blank. Each key is found, because the columns were gathered from these same records.
            std::vector<Cell> row(rows.columns.size(), Cell(std::string()));
            row[0] = r.kind;
            for (const auto& [key, value] : r.fields)
                row[static_cast<std::size_t>(std::find(rows.columns.begin(), rows.columns.end(), key) -
                                             rows.columns.begin())] = value;
            rows.rows.push_back(std::move(row));
        }
        // Passed on as Csv explicitly, so the rows are not resolved a second time.
        return PrintRows(Format::Csv, out, rows);
    }
    // Records are grouped into runs of consecutive records of the same kind, and each run gets its
    // own table with its own columns. The kinds a,a,b,a give three tables.
    for (std::size_t i = 0; i < records.size();) {
        std::size_t end = i;
        while (end < records.size() && records[end].kind == records[i].kind) ++end;
        Rows rows;
        for (std::size_t j = i; j < end; ++j)
            for (const auto& field : records[j].fields)
                if (std::find(rows.columns.begin(), rows.columns.end(), field.first) == rows.columns.end())
                    rows.columns.push_back(field.first);
        for (std::size_t j = i; j < end; ++j) {
            std::vector<Cell> row(rows.columns.size(), Cell(std::string()));
            for (const auto& [key, value] : records[j].fields) {
                const auto at = std::find(rows.columns.begin(), rows.columns.end(), key);
                if (at != rows.columns.end()) row[static_cast<std::size_t>(at - rows.columns.begin())] = value;
            }
            rows.rows.push_back(std::move(row));
        }
        // A blank line separates the tables; none comes before the first.
        if (i > 0 && std::fputs("\n", out) < 0) return false;
        if (!PrintRows(Format::Table, out, rows)) return false;
        i = end;
    }
    return true;
}

}  // namespace velk::cli
