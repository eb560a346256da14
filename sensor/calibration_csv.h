// SPDX-License-Identifier: MIT
// References imported from a CSV file: a header line naming the columns,
// then one reference a line (RFC 4180 quoting, "." as decimal separator).
//   name, and X, Y, Z for a sample or x, y, lux for a light: the known colour;
//   red, green, blue, clear, samples, cap, int, led, offset_mode: the mean of
//     the readings taken of it and the conditions they were taken under
//     (cap and int four whole numbers separated by spaces, offset_mode on or
//     off), all of them or none; a line that leaves them empty is a
//     reference to be read.
// Lines that are empty or begin with "#" are skipped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sensor/calibration_file.h"

namespace velk {

struct ImportedReferences {
    // In the file's order; samples 0 for those to be read.
    std::vector<CalibrationReference> references;
    // What the references that were read were read under, and the first line
    // that says so.
    std::optional<MeasuringConditions> conditions;
    int conditionsLine = 0;
};

// Where an import failed: the line (0 when the file could not be read) and
// the column of the field at fault, when one field is.
struct ReferenceCsvProblem {
    int line = 0;
    std::string column;
};

// Everything or nothing: nullopt with "line N: why" for the first line that
// is not a reference.
std::optional<ImportedReferences> ParseReferenceCsv(std::string_view text, std::string* reason,
                                                    ReferenceCsvProblem* problem = nullptr);

// The reason then names the file.
std::optional<ImportedReferences> LoadReferenceCsv(const std::filesystem::path& file, std::string* reason,
                                                   ReferenceCsvProblem* problem = nullptr);

}  // namespace velk
