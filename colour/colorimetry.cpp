// SPDX-License-Identifier: MIT
#include "colour/colorimetry.h"

#include <array>
#include <cmath>
#include <numbers>

namespace velk {

namespace {

// Multiplying by this turns degrees into radians; dividing by it turns the radians of std::atan2
// into degrees.
constexpr double kDegree = std::numbers::pi / 180.0;

// Robertson's isotemperature lines as Wyszecki and Stiles tabulate them:
// reciprocal temperature (mired), the locus point (u, v) of CIE 1960 and the
// slope of the line. The 325 mired line carries the corrected u 0.24792 (the
// table was first printed with 0.24702).
struct IsotemperatureLine {
    double mired, u, v, slope;
};
// The rows run from 0 mired (infinite temperature) upward in reciprocal temperature, and the
// temperature search depends on that order: it stops at the first line whose signed distance turns
// non-positive.
constexpr std::array<IsotemperatureLine, 31> kIsotemperatureLines{{
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24792, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
}};

// Cube root above (6/29)³ ≈ 0.008856, and below it a straight line that meets the root with the
// same value and slope; t = 0 gives 4/29, so black gets L* = 116·4/29 − 16 = 0.
double LabF(double t)
{
    constexpr double delta = 6.0 / 29.0;
    return t > delta * delta * delta ? std::cbrt(t) : t / (3.0 * delta * delta) + 4.0 / 29.0;
}

// Hue angle in degrees, 0 up to 360; 0 for a neutral colour.
double HueDegrees(double b, double a)
{
    // atan2 of signed zeros can give ±180 (atan2(+0, −0) is π), so every zero pair is caught here,
    // whatever the signs.
    if (a == 0.0 && b == 0.0) return 0.0;
    const double h = std::atan2(b, a) / kDegree;
    // For example, −90 from atan2 becomes 270.
    return h < 0.0 ? h + 360.0 : h;
}

}  // namespace

std::optional<Chromaticity> ToChromaticity(const Xyz& xyz)
{
    const double sum = xyz.X + xyz.Y + xyz.Z;
    // The negated test also turns away a NaN sum, and isfinite turns away an infinite one; black
    // (0, 0, 0) gives nullopt.
    if (!(sum > 0.0) || !std::isfinite(sum)) return std::nullopt;
    return Chromaticity{xyz.X / sum, xyz.Y / sum};
}

std::optional<Xyz> FromChromaticity(const Chromaticity& xy, double luminance)
{
    if (!(xy.y > 0.0)) return std::nullopt;
    // From x = X/(X+Y+Z) and y = Y/(X+Y+Z): D65's (0.3127, 0.3290) at Y = 100 gives X ≈ 95.05 and
    // Z ≈ 108.9.
    return Xyz{xy.x * luminance / xy.y, luminance, (1.0 - xy.x - xy.y) * luminance / xy.y};
}

UcsPoint ToUv1960(const Chromaticity& xy)
{
    const double d = -2.0 * xy.x + 12.0 * xy.y + 3.0;
    return {4.0 * xy.x / d, 6.0 * xy.y / d};
}

// Same denominator as CIE 1960, with 9 in place of 6, so v′ = 1.5·v and u′ = u.
UcsPoint ToUvPrime(const Chromaticity& xy)
{
    const double d = -2.0 * xy.x + 12.0 * xy.y + 3.0;
    return {4.0 * xy.x / d, 9.0 * xy.y / d};
}

std::optional<ColourTemperature> CorrelatedColourTemperature(const UcsPoint& uv)
{
    if (!std::isfinite(uv.u) || !std::isfinite(uv.v)) return std::nullopt;
    // The signed distance to each line (positive on the side of the lower
    // reciprocal temperature) changes sign between the two lines that hold
    // the point; the temperature is interpolated between them in mired.
    double lastDistance = 0.0, lastDu = 0.0, lastDv = 0.0;
    for (std::size_t i = 0; i < kIsotemperatureLines.size(); ++i) {
        const IsotemperatureLine& line = kIsotemperatureLines[i];
        const double length = std::hypot(1.0, line.slope);
        // (du, dv) is the unit vector along the isotemperature line, so the cross product on the
        // next line is the perpendicular signed distance of the point from that line.
        const double du = 1.0 / length, dv = line.slope / length;
        const double distance = (uv.v - line.v) * du - (uv.u - line.u) * dv;
        if (i == 0) {
            // The first line is 0 mired, so a point on or beyond it has no finite temperature.
            if (!(distance > 0.0)) return std::nullopt;  // beyond infinite temperature
        } else if (distance <= 0.0) {
            const IsotemperatureLine& previous = kIsotemperatureLines[i - 1];
            // f is where the distance crosses zero between the two lines: distances 0.002 and
            // −0.006 give f = 0.25, and between 100 and 125 mired that is 106.25 mired, about 9412
            // K.
            const double f = lastDistance / (lastDistance - distance);
            const double mired = previous.mired + f * (line.mired - previous.mired);
            const double lu = previous.u + f * (line.u - previous.u);
            const double lv = previous.v + f * (line.v - previous.v);
            // The line's direction is interpolated like its locus point and then normalised, and
            // Duv is the point's offset from that locus point projected onto it; the negation
            // makes Duv positive above the locus.
            double iu = lastDu + f * (du - lastDu), iv = lastDv + f * (dv - lastDv);
            const double n = std::hypot(iu, iv);
            iu /= n;
            iv /= n;
            // The isotemperature direction points below the locus.
            const ColourTemperature t{1.0e6 / mired, -((uv.u - lu) * iu + (uv.v - lv) * iv)};
            // Written as a negated conjunction, so a NaN temperature or Duv is also refused.
            if (!(t.kelvin >= kCctMinKelvin && t.kelvin <= kCctMaxKelvin && std::abs(t.duv) <= kCctMaxDuv))
                return std::nullopt;
            return t;
        }
        lastDistance = distance;
        lastDu = du;
        lastDv = dv;
    }
    // The distance stayed positive through the 600 mired line, below about 1667 K.
    return std::nullopt;  // redder than the last line
}

std::optional<ColourTemperature> CorrelatedColourTemperature(const Chromaticity& xy)
{
    return CorrelatedColourTemperature(ToUv1960(xy));
}

Lab ToLab(const Xyz& xyz, const Xyz& white)
{
    // Each channel is taken relative to the white's, so the white itself maps to L* = 100, a* = b*
    // = 0, because LabF(1) = 1.
    const double fx = LabF(xyz.X / white.X), fy = LabF(xyz.Y / white.Y), fz = LabF(xyz.Z / white.Z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Xyz FromLab(const Lab& lab, const Xyz& white)
{
    constexpr double delta = 6.0 / 29.0;
    // The cube branch is chosen by comparing f with δ rather than t with δ³, since f = ∛t there;
    // the other branch undoes t/(3δ²) + 4/29.
    auto inverse = [](double f) { return f > delta ? f * f * f : 3.0 * delta * delta * (f - 4.0 / 29.0); };
    const double fy = (lab.L + 16.0) / 116.0;
    return {white.X * inverse(fy + lab.a / 500.0), white.Y * inverse(fy), white.Z * inverse(fy - lab.b / 200.0)};
}

double DeltaEab(const Lab& p, const Lab& q)
{
    const double dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

double DeltaE2000(const Lab& p, const Lab& q)
{
    constexpr double k25pow7 = 6103515625.0;  // 25^7
    const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
    // The a* stretch g is driven by the mean of the unprimed chromas; the weights further down use
    // the primed ones.
    const double cMean7 = std::pow((c1 + c2) / 2.0, 7.0);
    const double g = 0.5 * (1.0 - std::sqrt(cMean7 / (cMean7 + k25pow7)));
    const double a1 = (1.0 + g) * p.a, a2 = (1.0 + g) * q.a;
    const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
    const double h1 = HueDegrees(p.b, a1), h2 = HueDegrees(q.b, a2);

    const double dL = q.L - p.L;
    const double dC = cp2 - cp1;
    // When either primed chroma is 0 the hue is undefined, so the hue difference is 0 and the mean
    // hue is left as the plain sum h1 + h2.
    const bool neutral = cp1 * cp2 == 0.0;
    double dh = neutral ? 0.0 : h2 - h1;
    // Wraps the difference into −180 to 180: h1 = 350, h2 = 10 gives −340, then 20.
    if (dh > 180.0) dh -= 360.0;
    else if (dh < -180.0) dh += 360.0;
    const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(dh * kDegree / 2.0);

    const double lMean = (p.L + q.L) / 2.0;
    const double cpMean = (cp1 + cp2) / 2.0;
    double hMean = h1 + h2;
    if (!neutral) {
        // For hues across 0°, such as 350 and 10, the sum 360 is not below 360, so the mean is
        // (360 − 360)/2 = 0 rather than 180.
        if (std::abs(h1 - h2) <= 180.0) hMean /= 2.0;
        else hMean = hMean < 360.0 ? (hMean + 360.0) / 2.0 : (hMean - 360.0) / 2.0;
    }
    const double t = 1.0 - 0.17 * std::cos((hMean - 30.0) * kDegree) + 0.24 * std::cos(2.0 * hMean * kDegree) +
                     0.32 * std::cos((3.0 * hMean + 6.0) * kDegree) - 0.20 * std::cos((4.0 * hMean - 63.0) * kDegree);
    // The rotation term peaks at hue 275°, the blue region, and fades within a few tens of degrees
    // either side.
    const double dTheta = 30.0 * std::exp(-std::pow((hMean - 275.0) / 25.0, 2.0));
    const double cpMean7 = std::pow(cpMean, 7.0);
    const double rc = 2.0 * std::sqrt(cpMean7 / (cpMean7 + k25pow7));
    const double l50 = (lMean - 50.0) * (lMean - 50.0);
    const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sc = 1.0 + 0.045 * cpMean;
    const double sh = 1.0 + 0.015 * cpMean * t;
    const double rt = -std::sin(2.0 * dTheta * kDegree) * rc;
    const double l = dL / sl, c = dC / sc, h = dH / sh;
    // The rt·c·h cross term couples chroma and hue differences; rt is negative, so it can lower
    // the result.
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

}  // namespace velk
