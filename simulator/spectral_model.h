// SPDX-License-Identifier: MIT
// The simulated sensor as a real one sees: through the spectral responsivity
// of its four channels. A channel's signal is the sum over wavelength of the
// light, the target's reflectance and the channel's responsivity. The data
// (responsivities, the white LED, CIE illuminants, the 24-patch chart) are
// the files in simulator/data/, built into the program with their headers.
// Pure arithmetic; the board adds CAP, INT, offsets, noise and saturation.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colorimetry.h"

namespace velk::sim {

// Every spectrum on one grid: 380 to 780 nm in steps of 5 nm.
inline constexpr double kSpectrumFirstNm = 380.0;
inline constexpr double kSpectrumStepNm = 5.0;
inline constexpr std::size_t kSpectrumBands = 81;
using Spectrum = std::array<double, kSpectrumBands>;

// The board's own white LED and the room's light.
inline constexpr std::string_view kLedLightName = "LED-B3";
inline constexpr std::string_view kAmbientLightName = "D65";

// Where the scale is set: at CAP 15 and INT 1023 a perfect white under the
// LED at full level (no ambient light), and a D65 light of this illuminance,
// each read this many counts on their highest channel.
inline constexpr double kScaleCounts = 0.75 * 1023.0;
inline constexpr double kScaleLux = 1000.0;

// The chart's 24 patches by name, in the chart's order (row by row, dark
// skin first, black last), and their reflectance.
const std::vector<std::string>& PatchNames();
std::optional<Spectrum> PatchReflectance(std::string_view name);

// The light sources by name: A, D65, D50, F1, F5, F8, LED-B1 ... LED-V2.
const std::vector<std::string>& LightNames();
std::optional<Spectrum> LightSpectrum(std::string_view name);

// A spectrum from a CSV of wavelength (nm) and value, one pair a line; a
// header line and lines beginning with "#" are skipped. Put onto the grid
// by linear interpolation, the end values held beyond the file's range.
// nullopt with the reason for anything else, or a negative value.
std::optional<Spectrum> ParseSpectrumCsv(std::string_view text, std::string* reason);

// Counts of red, green, blue and clear at CAP 15 and INT 1023, before
// noise, offset and clipping:
// a target of this reflectance lit by the LED at `ledShare` of its full
// level (0 to 1) and by D65 at `ambient` times the LED's full illuminance;
std::array<double, 4> ReflectanceSignal(const Spectrum& reflectance, double ledShare, double ambient);
// the sensor facing a light source of this spectrum and illuminance (lux).
std::array<double, 4> LightSignal(const Spectrum& light, double lux);

// What a spectrophotometer reports of a reflectance: X, Y, Z under D65 and
// the CIE 1931 2° observer, a perfect white at Y = 100.
Xyz ReflectanceXyz(const Spectrum& reflectance);
// A light source's chromaticity.
Chromaticity LightChromaticity(const Spectrum& light);

}  // namespace velk::sim
