// SPDX-License-Identifier: MIT
// A calibration as the program keeps it: the references (known colour, and
// the mean and spread of the readings taken of it), the conditions they were
// read under, the white for CIELAB, and the fitted model with its figures
// (the residuals on its references and the leave-one-out errors), in a small
// versioned JSON file. Version 1 files (a matrix, residuals only) still load.
// Loading checks everything and refuses a file it cannot trust.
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

inline constexpr int kCalibrationVersion = 2;

struct CalibrationReference {
    std::string name;
    // A light source is given by its chromaticity and illuminance; known is
    // then computed from them (Y = lux).
    std::optional<Chromaticity> sourceXy;
    double sourceLux = 0.0;
    Xyz known;
    RawLevels mean{};  // red, green, blue (before the blue gain), clear
    int samples = 0;   // 0: not read yet (a calibration holds none such)
    // The standard deviation of a single reading per channel (none in a
    // version 1 file, or for a single reading).
    std::optional<RawLevels> spread;
};

// Below this many counts on its highest channel, a reference's reading is
// mostly noise and offset; a spread above this share of a channel's mean
// says the reference moved or flickered while it was read.
inline constexpr double kWeakReferenceCounts = 20.0;
inline constexpr double kMaxReferenceSpreadShare = 0.1;

// What is doubtful about a reference that was read: a weak signal or a large
// spread, with the figures; nullopt when nothing is.
std::optional<std::string> ReferenceDoubt(const CalibrationReference& reference);

// A reference by its known colour, not read yet: a sample by X, Y, Z, or a
// light by chromaticity and illuminance. nullopt with the reason when the
// values are no colour.
std::optional<CalibrationReference> SampleReference(std::string name, const Xyz& xyz, std::string* reason);
std::optional<CalibrationReference> LightReference(std::string name, const Chromaticity& xy, double lux,
                                                   std::string* reason);

// How one model did on the references (the file keeps every model tried).
struct ModelFigures {
    CalibrationModel model = CalibrationModel::Linear3;
    std::string refused;  // why it could not be fitted; empty when it was
    ErrorSummary residual;
    std::optional<ErrorSummary> crossValidated;
};

struct CalibrationResult {
    CalibrationMatrix matrix;        // its model names the terms
    std::string why;                 // why this model
    bool exact = false;              // as many references as terms
    std::vector<double> residuals;   // CIEDE2000 on the references fitted, one per reference
    double meanResidual = 0.0;
    double maxResidual = 0.0;
    ErrorSummary residual;
    std::vector<double> crossValidation;  // leave-one-out CIEDE2000, one per reference; empty when none
    std::optional<ErrorSummary> crossValidated;
    std::vector<ModelFigures> models;     // empty in a version 1 file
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
std::optional<std::string> SaturationOf(const RawLevels& levels, bool offsetMode);

// Why readings under these conditions cannot join the calibration's
// references (they were read under others); nullopt when they can.
std::optional<std::string> WhyNotAddable(const Calibration& calibration, const MeasuringConditions& conditions);

// Adds a reference read under these conditions; refused (with the reason)
// when they differ from the calibration's. The fit is dropped.
bool AddReference(Calibration& calibration, CalibrationReference reference, const MeasuringConditions& conditions,
                  std::string* reason);

// The mean of a reference's readings as it is taken: the next `wanted`
// readings, under the conditions in force when it began. A saturated reading
// or a change of conditions refuses the reference.
class ReferenceReadings {
public:
    ReferenceReadings(int wanted, const MeasuringConditions& conditions) : wanted_(wanted), conditions_(conditions) {}

    // `known`: what the session knows as the reading arrives. Ignored once done.
    void Add(const ReadingRecord& reading, const KnownConditions& known);
    bool Done() const { return refused_.has_value() || count_ >= wanted_; }
    int Count() const { return count_; }
    int Wanted() const { return wanted_; }
    const MeasuringConditions& Conditions() const { return conditions_; }
    // Why the reference is refused, once it is.
    const std::optional<std::string>& Refused() const { return refused_; }
    bool Saturated() const { return saturated_; }  // refused for a saturated reading
    // The reference with its mean and count, once done and not refused.
    CalibrationReference Read(CalibrationReference reference) const;

private:
    int wanted_;
    MeasuringConditions conditions_;
    RawLevels sum_{};
    RawLevels sumSquares_{};
    int count_ = 0;
    std::optional<std::string> refused_;
    bool saturated_ = false;
};

// The references as the colour arithmetic takes them.
std::vector<CalibrationPoint> CalibrationPoints(const Calibration& calibration);

// Fits the model (chosen by cross-validation unless named) from the
// references and keeps it; the colour arithmetic's verdict either way.
CalibrationFit Fit(Calibration& calibration, std::optional<CalibrationModel> model = std::nullopt);

// What the session does not know yet of the conditions ("the LED level is
// not known ..."); nullopt when it knows them all.
std::optional<std::string> WhyNotKnown(const KnownConditions& known);

// Why readings taken under what the session knows are not calibrated
// ("the LED level is not known", "INT differs: ..."); nullopt when they are.
std::optional<std::string> WhyNotCalibrated(const Calibration& calibration, const KnownConditions& known);

// The calibrated fields of a reading (calibrated false when reason is set).
CalibratedFields CalibrateReading(const Calibration& calibration, const ReadingRecord& reading,
                                  const std::optional<std::string>& whyNot);

}  // namespace velk
