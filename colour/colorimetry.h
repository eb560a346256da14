// SPDX-License-Identifier: MIT
#pragma once

// CIE colorimetry of one colour: chromaticity, the uniform chromaticity
// scales, correlated colour temperature, CIELAB and colour differences.
// Tristimulus values are relative: a perfect white has Y = 100.

#include <optional>

namespace velk {

struct Xyz {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

// CIE 1931 chromaticity.
struct Chromaticity {
    double x = 0.0;
    double y = 0.0;
};

// A point of a uniform chromaticity scale: CIE 1960 (u, v) or CIE 1976 (u', v').
struct UcsPoint {
    double u = 0.0;
    double v = 0.0;
};

struct Lab {
    double L = 0.0;
    double a = 0.0;
    double b = 0.0;
};

// The CIE D65 white of the 2° observer, Y = 100.
inline constexpr Xyz kD65White{95.047, 100.0, 108.883};

// Correlated colour temperature in kelvin and the signed distance from the
// Planckian locus in CIE 1960 uv, positive above it (toward green).
struct ColourTemperature {
    double kelvin = 0.0;
    double duv = 0.0;
};

// Where Robertson's method is trusted: outside, no temperature is given.
inline constexpr double kCctMinKelvin = 1667.0;
inline constexpr double kCctMaxKelvin = 100000.0;
inline constexpr double kCctMaxDuv = 0.05;

// nullopt when X + Y + Z is not positive (no chromaticity).
std::optional<Chromaticity> ToChromaticity(const Xyz& xyz);
// X, Y, Z of a chromaticity with luminance Y; nullopt when y is not positive.
std::optional<Xyz> FromChromaticity(const Chromaticity& xy, double luminance);
UcsPoint ToUv1960(const Chromaticity& xy);
UcsPoint ToUvPrime(const Chromaticity& xy);

// Robertson (1968) over the 31 isotemperature lines of Wyszecki and Stiles
// (the 325 mired line with its corrected u). nullopt outside 1,667 to
// 100,000 K or farther than 0.05 from the locus.
std::optional<ColourTemperature> CorrelatedColourTemperature(const UcsPoint& uv1960);
std::optional<ColourTemperature> CorrelatedColourTemperature(const Chromaticity& xy);

// CIELAB relative to a white (D65 unless given).
Lab ToLab(const Xyz& xyz, const Xyz& white = kD65White);

// The inverse: X, Y, Z of a CIELAB colour relative to the white.
Xyz FromLab(const Lab& lab, const Xyz& white = kD65White);

// ΔE*ab (CIE 1976): the Euclidean distance in L*a*b*.
double DeltaEab(const Lab& first, const Lab& second);
// ΔE00 (CIEDE2000) with kL = kC = kH = 1, as Sharma, Wu and Dalal (2005)
// spell it out; symmetric.
double DeltaE2000(const Lab& first, const Lab& second);

}  // namespace velk
