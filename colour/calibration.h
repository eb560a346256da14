// SPDX-License-Identifier: MIT
#pragma once

// The sensor's calibration as arithmetic: a model of the sensor's levels
// (linear, or root-polynomial) fitted by least squares from readings of
// references with known tristimulus values, how well it predicts a
// reference it was not fitted to (leave-one-out cross-validation), and what
// it makes of a reading.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colorimetry.h"

namespace velk {

// Raw levels red, green, blue (before the blue gain), clear.
using RawLevels = std::array<double, 4>;

struct CalibrationPoint {
    RawLevels levels;  // the mean of the reference's readings
    Xyz known;
    // A light source (Y in lux): its colour differences are taken against a
    // white of its own luminance, so that they weigh chromaticity and the
    // share of illuminance missed as a sample's would.
    bool light = false;
};

// What X, Y and Z are fitted on:
//   Linear3        R, G, B
//   Linear4        R, G, B, C
//   RootPoly2      R, G, B, √(RG), √(RB), √(GB): root-polynomial regression
//                  of the second degree (Finlayson, Mackiewicz and Hurlbert,
//                  IEEE Trans. Image Processing 24(5), 2015); every term
//                  scales with exposure as the linear ones do, so a
//                  calibration holds at another illuminance
//   RootPoly2Clear the same and C
enum class CalibrationModel { Linear3, Linear4, RootPoly2, RootPoly2Clear };
inline constexpr std::array<CalibrationModel, 4> kCalibrationModels{
    CalibrationModel::Linear3, CalibrationModel::Linear4, CalibrationModel::RootPoly2,
    CalibrationModel::RootPoly2Clear};
inline constexpr int kMaxModelTerms = 7;
using ModelTerms = std::array<double, kMaxModelTerms>;

// "linear3", "linear4", "rootpoly2", "rootpoly2c".
const char* ModelName(CalibrationModel model);
std::optional<CalibrationModel> ModelFromName(std::string_view name);
int TermCount(CalibrationModel model);
// "R", "G", "B", "C", "sqrt(RG)", "sqrt(RB)", "sqrt(GB)" as the model uses them.
std::vector<std::string> TermNames(CalibrationModel model);
// A level below 0 (offset mode) counts as 0 under a root.
ModelTerms Terms(CalibrationModel model, const RawLevels& levels);

// Every model with more terms needs this many references beyond its terms to
// be chosen automatically: one left out, and one more so that each
// leave-one-out fit is itself a least-squares fit, not an exact one.
inline constexpr int kSpareReferences = 2;
// A model with more terms is chosen over one with fewer only when its
// leave-one-out mean is lower by more than this (CIEDE2000) and this share.
inline constexpr double kMinModelGain = 0.01;
inline constexpr double kMinModelShare = 0.01;
// The condition number (of the design with each term scaled to unit
// length) above which a fit is refused: past it, a count of noise moves the
// coefficients more than the references pin them down.
inline constexpr double kMaxConditionNumber = 1000.0;

// XYZ = M · terms(R, G, B, C).
struct CalibrationMatrix {
    CalibrationModel model = CalibrationModel::Linear4;
    std::array<ModelTerms, 3> rows{};

    Xyz Apply(const RawLevels& levels) const;
};

// Mean, median, 90th percentile (interpolated between ranks) and maximum.
struct ErrorSummary {
    double mean = 0.0;
    double median = 0.0;
    double p90 = 0.0;
    double max = 0.0;
};
ErrorSummary Summarise(std::span<const double> values);

// Why a fit was refused, for a caller that words it its own way.
enum class FitProblem { None, TooFewReferences, NotFinite, TermAlwaysZero, IllConditioned };

// One model fitted to the references.
struct ModelFit {
    CalibrationModel model = CalibrationModel::Linear3;
    bool ok = false;
    std::string reason;  // why it was refused; empty when ok
    FitProblem problem = FitProblem::None;
    int zeroTerm = -1;  // TermAlwaysZero: which term (TermNames' index)
    CalibrationMatrix matrix;
    double conditionNumber = 0.0;
    // CIEDE2000 between known and fitted, per reference: the fit's own
    // references, so they flatter it.
    std::vector<double> residuals;
    ErrorSummary residual;
    // As many references as terms: the residuals are 0 whatever the sensor
    // does, and nothing is left to cross-validate with.
    bool exact = false;
    // CIEDE2000 between each reference and the model fitted to all the
    // others: what the next sample can expect. Empty when the references
    // are too few to leave one out.
    std::vector<double> crossValidation;
    std::optional<ErrorSummary> crossValidated;
};

ModelFit FitModel(CalibrationModel model, std::span<const CalibrationPoint> points, const Xyz& white = kD65White);

struct CalibrationFit {
    bool ok = false;
    std::string reason;  // why no model could be fitted; empty when ok
    FitProblem problem = FitProblem::None;  // and as a value
    CalibrationModel model = CalibrationModel::Linear3;  // the one chosen
    std::string why;                                     // why it was chosen
    std::vector<ModelFit> models;                        // every model tried, in kCalibrationModels' order
    const ModelFit& Chosen() const;                      // only when ok
};

// With a model named, that model (refused when the references cannot
// determine it); without, the model of the lowest leave-one-out mean
// CIEDE2000 (by kMinModelGain) among those the references support with
// kSpareReferences to spare, or the 3×3 when they support none.
CalibrationFit FitCalibration(std::span<const CalibrationPoint> points, const Xyz& white = kD65White,
                              std::optional<CalibrationModel> model = std::nullopt);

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
