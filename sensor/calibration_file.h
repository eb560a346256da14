// SPDX-License-Identifier: MIT
// A calibration as the program keeps it: the references (known colour and
// the mean of the readings taken of it), the conditions they were read
// under, the white for CIELAB, and the fitted matrix, in a small versioned
// JSON file. Loading checks everything and refuses a file it cannot trust.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colour/calibration.h"
#include "sensor/board_session.h"
#include "sensor/reading_record.h"

namespace velk {

inline constexpr int kCalibrationVersion = 1;

struct CalibrationReference {
    std::string name;
    // A light source is given by its chromaticity and illuminance; known is
    // then computed from them (Y = lux).
    std::optional<Chromaticity> sourceXy;
    double sourceLux = 0.0;
    Xyz known;
    RawLevels mean{};  // red, green, blue (before the blue gain), clear
    int samples = 0;
};

struct CalibrationResult {
    CalibrationMatrix matrix;
    std::vector<double> residuals;  // CIEDE2000, one per reference
    double meanResidual = 0.0;
    double maxResidual = 0.0;
};

struct Calibration {
    std::optional<MeasuringConditions> conditions;  // set by the first reference
    Xyz white = kD65White;
    std::vector<CalibrationReference> references;
    std::optional<CalibrationResult> fit;  // dropped whenever the references change
};

// The file's text, and the text read back: nullopt with the reason (which
// names no file) for anything but a valid calibration.
std::string CalibrationJson(const Calibration& calibration);
std::optional<Calibration> ParseCalibration(std::string_view text, std::string* reason);

// The reason then names the file.
std::optional<Calibration> LoadCalibration(const std::filesystem::path& file, std::string* reason);
// Written beside and renamed over, so a failed write leaves the old file.
bool SaveCalibration(const Calibration& calibration, const std::filesystem::path& file, std::string* reason);

// Why a reading cannot be a reference: any level at 1023 (clipped at the
// top), or in offset mode at 0 or below (clipped at the bottom); nullopt
// when it can.
std::optional<std::string> SaturationOf(const ReadingRecord& reading, bool offsetMode);

// Adds a reference read under these conditions; refused (with the reason)
// when they differ from the calibration's. The fit is dropped.
bool AddReference(Calibration& calibration, CalibrationReference reference, const MeasuringConditions& conditions,
                  std::string* reason);

// Fits the matrix from the references and keeps it; the colour arithmetic's
// verdict either way.
CalibrationFit Fit(Calibration& calibration);

// Why readings taken under what the session knows are not calibrated
// ("the LED level is not known", "INT differs: ..."); nullopt when they are.
std::optional<std::string> WhyNotCalibrated(const Calibration& calibration, const KnownConditions& known);

// The calibrated fields of a reading (calibrated false when reason is set).
CalibratedFields CalibrateReading(const Calibration& calibration, const ReadingRecord& reading,
                                  const std::optional<std::string>& whyNot);

}  // namespace velk
