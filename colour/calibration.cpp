// SPDX-License-Identifier: MIT
#include "colour/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velk {

namespace {

constexpr int kMaxColumns = 4;
using Square = std::array<std::array<double, kMaxColumns>, kMaxColumns>;

// Eigenvalues of a symmetric matrix (the first n rows and columns) by
// Jacobi rotations: small, exact enough, no library.
std::array<double, kMaxColumns> SymmetricEigenvalues(Square a, int n)
{
    for (int sweep = 0; sweep < 64; ++sweep) {
        double off = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) off += a[i][j] * a[i][j];
        if (off < 1e-30) break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                if (a[p][q] == 0.0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
            }
    }
    std::array<double, kMaxColumns> values{};
    for (int i = 0; i < n; ++i) values[i] = a[i][i];
    return values;
}

// Solves a · x = b for a symmetric positive definite a (Cholesky).
std::array<double, kMaxColumns> SolveSpd(const Square& a, const std::array<double, kMaxColumns>& b, int n)
{
    Square l{};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= l[i][k] * l[j][k];
            l[i][j] = i == j ? std::sqrt(sum) : sum / l[j][j];
        }
    std::array<double, kMaxColumns> y{}, x{};
    for (int i = 0; i < n; ++i) {
        double sum = b[i];
        for (int k = 0; k < i; ++k) sum -= l[i][k] * y[k];
        y[i] = sum / l[i][i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = y[i];
        for (int k = i + 1; k < n; ++k) sum -= l[k][i] * x[k];
        x[i] = sum / l[i][i];
    }
    return x;
}

std::string Refused(const char* format, double a, double b = 0.0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

Xyz CalibrationMatrix::Apply(const RawLevels& c) const
{
    Xyz out;
    double* const xyz[3] = {&out.X, &out.Y, &out.Z};
    for (int r = 0; r < 3; ++r) *xyz[r] = rows[r][0] * c[0] + rows[r][1] * c[1] + rows[r][2] * c[2] + rows[r][3] * c[3];
    return out;
}

CalibrationFit FitCalibration(std::span<const CalibrationPoint> points, const Xyz& white)
{
    CalibrationFit fit;
    const std::size_t n = points.size();
    const int k = n >= kMinReferencesForClear ? 4 : 3;
    fit.withoutClear = k == 3;
    fit.matrix.columns = k;
    if (n < 3) {
        fit.reason = Refused("underdetermined: %.0f reference(s), at least 3 are needed (6 to use the clear channel)",
                             static_cast<double>(n));
        return fit;
    }
    for (const CalibrationPoint& p : points) {
        const bool finite = std::all_of(p.levels.begin(), p.levels.end(), [](double v) { return std::isfinite(v); }) &&
                            std::isfinite(p.known.X) && std::isfinite(p.known.Y) && std::isfinite(p.known.Z);
        if (!finite) {
            fit.reason = "a reference holds a number that is not finite";
            return fit;
        }
    }
    // Each channel scaled to unit length, so that the condition number tells
    // how far the channels are from depending on each other, not their units.
    std::array<double, kMaxColumns> scale{};
    for (int j = 0; j < k; ++j) {
        double sum = 0.0;
        for (const CalibrationPoint& p : points) sum += p.levels[j] * p.levels[j];
        if (!(sum > 0.0)) {
            static const char* const names[] = {"red", "green", "blue", "clear"};
            fit.reason = std::string("ill-conditioned: the ") + names[j] + " channel reads 0 for every reference";
            return fit;
        }
        scale[j] = 1.0 / std::sqrt(sum);
    }
    Square gram{};
    for (const CalibrationPoint& p : points)
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) gram[i][j] += p.levels[i] * scale[i] * p.levels[j] * scale[j];
    const auto eigen = SymmetricEigenvalues(gram, k);
    const double largest = *std::max_element(eigen.begin(), eigen.begin() + k);
    const double smallest = *std::min_element(eigen.begin(), eigen.begin() + k);
    fit.conditionNumber = smallest > 0.0 ? std::sqrt(largest / smallest) : INFINITY;
    if (!(fit.conditionNumber <= kMaxConditionNumber)) {
        fit.reason = Refused(fit.withoutClear
                                 ? "ill-conditioned: the references' readings do not vary independently in red, green "
                                   "and blue (condition number %.3g, at most %.0f); measure references of more varied "
                                   "colour"
                                 : "ill-conditioned: the references' readings do not vary independently in red, green, "
                                   "blue and clear (condition number %.3g, at most %.0f); measure references of more "
                                   "varied colour",
                             fit.conditionNumber, kMaxConditionNumber);
        return fit;
    }
    for (int r = 0; r < 3; ++r) {
        std::array<double, kMaxColumns> rhs{};
        for (const CalibrationPoint& p : points) {
            const double t = r == 0 ? p.known.X : r == 1 ? p.known.Y : p.known.Z;
            for (int i = 0; i < k; ++i) rhs[i] += p.levels[i] * scale[i] * t;
        }
        const auto x = SolveSpd(gram, rhs, k);
        for (int i = 0; i < k; ++i) fit.matrix.rows[r][i] = x[i] * scale[i];
    }
    double sum = 0.0;
    for (const CalibrationPoint& p : points) {
        const double e = DeltaE2000(ToLab(p.known, white), ToLab(fit.matrix.Apply(p.levels), white));
        fit.residuals.push_back(e);
        sum += e;
        fit.maxResidual = std::max(fit.maxResidual, e);
    }
    fit.meanResidual = sum / static_cast<double>(n);
    fit.ok = true;
    return fit;
}

CalibratedColour CalibratedValues(const CalibrationMatrix& matrix, const RawLevels& levels, const Xyz& white)
{
    CalibratedColour c;
    c.xyz = matrix.Apply(levels);
    c.xy = ToChromaticity(c.xyz);
    if (c.xy) {
        c.uvPrime = ToUvPrime(*c.xy);
        c.cct = CorrelatedColourTemperature(*c.xy);
    }
    c.lab = ToLab(c.xyz, white);
    return c;
}

}  // namespace velk
