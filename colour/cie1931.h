// SPDX-License-Identifier: MIT
#pragma once

// The CIE 1931 2° standard observer, for drawing the chromaticity diagram:
// its colour-matching functions, the spectral locus they trace and the
// chromaticity of a Planckian radiator.

#include <array>
#include <optional>

#include "colour/colorimetry.h"

namespace velk {

// x̄, ȳ, z̄ at 380, 385, ... 780 nm, from the CIE's published table.
struct ColourMatching {
    double x, y, z;
};
inline constexpr double kCmfFirstNm = 380.0;
inline constexpr double kCmfStepNm = 5.0;
inline constexpr std::size_t kCmfCount = 81;
extern const std::array<ColourMatching, kCmfCount> kCie1931Observer;

inline constexpr double CmfWavelength(std::size_t i) { return kCmfFirstNm + kCmfStepNm * static_cast<double>(i); }

// The chromaticity of the monochromatic light of the table's i-th wavelength.
Chromaticity SpectralLocus(std::size_t i);

// A blackbody at this temperature (kelvin) seen by the observer, summed over
// the table's wavelengths; nullopt for a temperature that is not positive.
std::optional<Chromaticity> PlanckianChromaticity(double kelvin);

}  // namespace velk
