// SPDX-License-Identifier: MIT
// How velk-cli shows what it found: reading records through the record
// writers (or a table for a person), and the small tables of the other
// commands (ports, boards, parameters, statistics) in the same three formats.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "sensor/record_writer.h"

namespace velk::cli {

// A line to standard error in one write, so that the messages of several
// boards' threads do not mix.
void Say(const std::string& text);

// Auto resolved: a table on a terminal, CSV otherwise.
Format Resolve(Format format, std::FILE* out);

// withHeader: for CSV, whether the header line is due (not when appending to
// a file that has content already); withCalibration: the records carry the
// calibrated fields; withBoard: they carry the board (a run of several);
// board: the tag of the InfluxDB lines whose record names no board;
// withSpread: each record is an average and carries its spread.
std::unique_ptr<RecordWriter> MakeRecordWriter(Format format, std::FILE* out, bool withHeader,
                                               bool withCalibration = false, bool withBoard = false,
                                               const std::string& board = {}, bool withSpread = false);

using Cell = std::variant<std::string, long long, double>;
struct Rows {
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
};

// CSV with a header, one JSON object per row keyed by the columns, or an
// aligned table. False when the stream refused it.
bool PrintRows(Format format, std::FILE* out, const Rows& rows);

// Records of several kinds in one document: JSON lines each with "kind" and
// its own keys; CSV with "kind" and the union of every kind's columns (a
// record's others empty); a table for each run of one kind, one after the
// other with a blank line between.
struct Record {
    std::string kind;
    std::vector<std::pair<std::string, Cell>> fields;
};
bool PrintRecords(Format format, std::FILE* out, const std::vector<Record>& records);

}  // namespace velk::cli
