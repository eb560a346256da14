// SPDX-License-Identifier: MIT
// measure's series: each reading's values gathered, then their statistics
// as rows, one board's or several boards' in one table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/output.h"
#include "sensor/reading_record.h"

namespace velk::cli {

class MeasureSeries {
public:
    // The plain values; the calibrated ones too when the record carries a
    // calibrated colour (each only where it is defined).
    void Add(const ReadingRecord& r);
    long Readings() const { return static_cast<long>(series_[0].size()); }

    // The columns, with "board" first when the table holds several boards.
    static std::vector<std::string> Columns(bool withBoard);
    // One row a series; board: the first cell, for a table of several.
    void AppendRows(Rows& rows, bool withCalibration, const std::optional<std::string>& board = std::nullopt) const;

private:
    static constexpr int kPlain = 8, kSeries = 18;
    std::vector<double> series_[kSeries];
};

}  // namespace velk::cli
