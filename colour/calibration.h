// SPDX-License-Identifier: MIT
#pragma once

// The sensor's calibration as arithmetic: a matrix fitted by least squares
// from readings of references with known tristimulus values, and what it
// makes of a reading.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "colour/colorimetry.h"

namespace velk {

// Raw levels red, green, blue (before the blue gain), clear.
using RawLevels = std::array<double, 4>;

struct CalibrationPoint {
    RawLevels levels;  // the mean of the reference's readings
    Xyz known;
};

// XYZ = M · (R, G, B, C). A three-column matrix leaves the clear channel out
// (its fourth column is 0).
struct CalibrationMatrix {
    std::array<std::array<double, 4>, 3> rows{};
    int columns = 4;

    Xyz Apply(const RawLevels& levels) const;
};

// A four-column fit needs this many references; with fewer the fit drops the
// clear channel.
inline constexpr std::size_t kMinReferencesForClear = 6;
// The condition number (of the design with each channel scaled to unit
// length) above which a fit is refused: past it, a count of noise moves the
// matrix more than the references pin it down.
inline constexpr double kMaxConditionNumber = 1000.0;

struct CalibrationFit {
    bool ok = false;
    std::string reason;  // why the fit was refused; empty when ok
    CalibrationMatrix matrix;
    bool withoutClear = false;     // fewer than kMinReferencesForClear references: 3×3
    double conditionNumber = 0.0;  // of the scaled design
    std::vector<double> residuals;  // CIEDE2000 between known and fitted, per reference
    double meanResidual = 0.0;
    double maxResidual = 0.0;
};

// Least squares for each of X, Y and Z. Refused: fewer references than
// columns, a number that is not finite, an ill-conditioned design.
CalibrationFit FitCalibration(std::span<const CalibrationPoint> points, const Xyz& white = kD65White);

// What a calibrated reading shows. Chromaticity, u′v′ and the temperature
// are absent where they are undefined (no light) or outside their range.
struct CalibratedColour {
    Xyz xyz;
    std::optional<Chromaticity> xy;
    std::optional<UcsPoint> uvPrime;
    std::optional<ColourTemperature> cct;
    Lab lab;
};

CalibratedColour CalibratedValues(const CalibrationMatrix& matrix, const RawLevels& levels,
                                  const Xyz& white = kD65White);

}  // namespace velk
