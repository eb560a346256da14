// SPDX-License-Identifier: MIT
// What the calibration and colorimetry windows say of a calibration, in the
// windows' own words: the measuring conditions, why a reading is not
// calibrated, why a fit was refused, a model and its figures.
#pragma once

#include <optional>
#include <string>

#include "sensor/board_session.h"
#include "sensor/calibration_file.h"

namespace velk {

std::string ConditionsText(const MeasuringConditions& conditions);
// The same for what the session knows, 不明 where it knows nothing.
std::string KnownConditionsText(const KnownConditions& known);
// nullopt when readings under what the session knows are calibrated.
std::optional<std::string> WhyNotCalibratedText(const Calibration& calibration, const KnownConditions& known);
std::string FitFailureText(const CalibrationFit& fit, std::size_t references);
// The model, the leave-one-out figures, then the residuals named as such.
std::string FitSummaryText(const CalibrationResult& fit);
// A reference's doubt (weak or unsteady), or nullopt.
std::optional<std::string> ReferenceDoubtText(const CalibrationReference& reference);
// The channel a saturated reading reached the end of the range on.
std::string SaturationText(const std::string& reason);

}  // namespace velk
