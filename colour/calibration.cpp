// SPDX-License-Identifier: MIT
#include "colour/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velk {

namespace {

// Matrices are sized for the largest model. Every function below uses only the first n or k rows
// and columns.
constexpr int kMaxColumns = kMaxModelTerms;
using Square = std::array<std::array<double, kMaxColumns>, kMaxColumns>;

// Eigenvalues of a symmetric matrix (the first n rows and columns) by
// Jacobi rotations: small, exact enough, no library.
std::array<double, kMaxColumns> SymmetricEigenvalues(Square a, int n)
{
    // At most 64 sweeps. The loop stops early once the sum of squared off-diagonal entries drops
    // below 1e-30, which leaves the eigenvalues on the diagonal.
    for (int sweep = 0; sweep < 64; ++sweep) {
        double off = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) off += a[i][j] * a[i][j];
        if (off < 1e-30) break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                if (a[p][q] == 0.0) continue;
                // theta and t give the rotation that zeroes a[p][q]. t is the smaller-magnitude
                // root of t² + 2θt − 1 = 0, which keeps the rotation angle within 45 degrees.
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                // Rotating columns and then rows forms JᵀAJ. This keeps a symmetric and leaves its
                // eigenvalues unchanged.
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
    // Factors a = L·Lᵀ, then solves L·y = b forward and Lᵀ·x = y backward. A non-positive pivot
    // yields NaN or infinity rather than an error. FitModel calls this only after its
    // condition-number check has passed.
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

std::string Format(const char* format, auto... values)
{
    // snprintf cuts off any text longer than 319 characters.
    char text[320];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The white a reference's colour difference is taken against.
Xyz WhiteFor(const CalibrationPoint& p, const Xyz& white)
{
    // For a light, the white is scaled to the reference's own luminance, so Lab is relative to
    // that light. For example, white Y 100 and known Y 50 halve X, Y and Z. Surfaces, and lights
    // whose Y is not positive (NaN included), keep the given white.
    if (!p.light || !(p.known.Y > 0.0)) return white;
    const double k = p.known.Y / white.Y;
    return {white.X * k, white.Y * k, white.Z * k};
}

double Difference(const CalibrationPoint& p, const Xyz& predicted, const Xyz& white)
{
    const Xyz w = WhiteFor(p, white);
    return DeltaE2000(ToLab(p.known, w), ToLab(predicted, w));
}

// r selects the component: 0 is X, 1 is Y, and any other value is Z.
double Known(const CalibrationPoint& p, int r) { return r == 0 ? p.known.X : r == 1 ? p.known.Y : p.known.Z; }

// The first words of a reason, for a list of the models beside the one chosen.
std::string ReasonHead(const std::string& reason) { return reason.substr(0, reason.find(':')); }

}  // namespace

const char* ModelName(CalibrationModel model)
{
    switch (model) {
    case CalibrationModel::Linear3: return "linear3";
    case CalibrationModel::Linear4: return "linear4";
    case CalibrationModel::RootPoly2: return "rootpoly2";
    case CalibrationModel::RootPoly2Clear: return "rootpoly2c";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

std::optional<CalibrationModel> ModelFromName(std::string_view name)
{
    for (CalibrationModel m : kCalibrationModels)
        if (name == ModelName(m)) return m;
    return std::nullopt;
}

int TermCount(CalibrationModel model)
{
    switch (model) {
    case CalibrationModel::Linear3: return 3;
    case CalibrationModel::Linear4: return 4;
    case CalibrationModel::RootPoly2: return 6;
    case CalibrationModel::RootPoly2Clear: return 7;
    }
    return 0;
}

std::vector<std::string> TermNames(CalibrationModel model)
{
    // The order matches Terms: R, G, B, then C if present, then the three root products.
    std::vector<std::string> names{"R", "G", "B"};
    if (model == CalibrationModel::Linear4 || model == CalibrationModel::RootPoly2Clear) names.emplace_back("C");
    if (model == CalibrationModel::RootPoly2 || model == CalibrationModel::RootPoly2Clear)
        names.insert(names.end(), {"sqrt(RG)", "sqrt(RB)", "sqrt(GB)"});
    return names;
}

ModelTerms Terms(CalibrationModel model, const RawLevels& c)
{
    ModelTerms t{c[0], c[1], c[2]};
    int k = 3;
    if (model == CalibrationModel::Linear4 || model == CalibrationModel::RootPoly2Clear) t[k++] = c[3];
    if (model == CalibrationModel::RootPoly2 || model == CalibrationModel::RootPoly2Clear) {
        // Negative levels are clamped to 0 only for the root terms, so sqrt never sees a negative
        // product. The linear terms keep their sign.
        const double r = std::max(c[0], 0.0), g = std::max(c[1], 0.0), b = std::max(c[2], 0.0);
        t[k++] = std::sqrt(r * g);
        t[k++] = std::sqrt(r * b);
        t[k++] = std::sqrt(g * b);
    }
    return t;
}

Xyz CalibrationMatrix::Apply(const RawLevels& levels) const
{
    // ModelTerms has room for kMaxModelTerms entries, but only the model's first k are read.
    const ModelTerms t = Terms(model, levels);
    const int k = TermCount(model);
    double xyz[3] = {0.0, 0.0, 0.0};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < k; ++i) xyz[r] += rows[r][i] * t[i];
    return {xyz[0], xyz[1], xyz[2]};
}

ErrorSummary Summarise(std::span<const double> values)
{
    ErrorSummary s;
    // An empty input returns a default-constructed summary.
    if (values.empty()) return s;
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double v : sorted) sum += v;
    const std::size_t n = sorted.size();
    s.mean = sum / static_cast<double>(n);
    // Interpolates linearly between order statistics. With 5 values, the 0.9 quantile sits at
    // 0.9·4 = 3.6, giving sorted[3] + 0.6·(sorted[4] − sorted[3]).
    auto quantile = [&](double q) {
        const double at = q * static_cast<double>(n - 1);
        const auto lo = static_cast<std::size_t>(at);
        const std::size_t hi = std::min(lo + 1, n - 1);
        return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
    };
    s.median = quantile(0.5);
    s.p90 = quantile(0.9);
    s.max = sorted.back();
    return s;
}

ModelFit FitModel(CalibrationModel model, std::span<const CalibrationPoint> points, const Xyz& white)
{
    ModelFit fit;
    fit.model = model;
    fit.matrix.model = model;
    const std::size_t n = points.size();
    const int k = TermCount(model);
    // With fewer references than terms, the least-squares system has no unique solution.
    if (n < static_cast<std::size_t>(k)) {
        fit.reason = Format("underdetermined: %zu reference(s); %s has %d terms and needs at least %d", n,
                            ModelName(model), k, k);
        fit.problem = FitProblem::TooFewReferences;
        return fit;
    }
    for (const CalibrationPoint& p : points) {
        const bool finite = std::all_of(p.levels.begin(), p.levels.end(), [](double v) { return std::isfinite(v); }) &&
                            std::isfinite(p.known.X) && std::isfinite(p.known.Y) && std::isfinite(p.known.Z);
        if (!finite) {
            fit.reason = "a reference holds a number that is not finite";
            fit.problem = FitProblem::NotFinite;
            return fit;
        }
    }
    std::vector<ModelTerms> design;
    design.reserve(n);
    for (const CalibrationPoint& p : points) design.push_back(Terms(model, p.levels));
    // Each term scaled to unit length, so that the condition number tells
    // how far the terms are from depending on each other, not their units.
    std::array<double, kMaxColumns> scale{};
    const std::vector<std::string> names = TermNames(model);
    for (int j = 0; j < k; ++j) {
        double sum = 0.0;
        for (const ModelTerms& t : design) sum += t[j] * t[j];
        // A term whose squared sum is not positive is zero for every reference. It can be neither
        // scaled nor fitted, and it would make the Gram matrix singular.
        if (!(sum > 0.0)) {
            static const char* const channels[] = {"red", "green", "blue", "clear"};
            // Indices 0 to 2 are always R, G and B. Index 3 is the clear channel only when the
            // model has C; otherwise it is sqrt(RG).
            const bool linear = j < 3 || (j == 3 && names[3] == "C");
            fit.reason = std::string("ill-conditioned: ") +
                         (linear ? std::string("the ") + channels[j] + " channel reads 0"
                                 : "the term " + names[static_cast<std::size_t>(j)] + " is 0") +
                         " for every reference";
            fit.problem = FitProblem::TermAlwaysZero;
            fit.zeroTerm = j;
            return fit;
        }
        scale[j] = 1.0 / std::sqrt(sum);
    }
    for (ModelTerms& t : design)
        for (int j = 0; j < k; ++j) t[j] *= scale[j];
    // This is XᵀX of the scaled design. Because each column has unit length, its diagonal is all
    // 1.
    Square gram{};
    for (const ModelTerms& t : design)
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) gram[i][j] += t[i] * t[j];
    const auto eigen = SymmetricEigenvalues(gram, k);
    const double largest = *std::max_element(eigen.begin(), eigen.begin() + k);
    const double smallest = *std::min_element(eigen.begin(), eigen.begin() + k);
    // The condition number of X is the square root of that of XᵀX. For example, eigenvalues 4 and
    // 0.01 give sqrt(400) = 20. A smallest eigenvalue that is not positive counts as infinite, and
    // the negated comparison below also rejects NaN.
    fit.conditionNumber = smallest > 0.0 ? std::sqrt(largest / smallest) : INFINITY;
    if (!(fit.conditionNumber <= kMaxConditionNumber)) {
        std::string terms;
        // Joins the names in the style "R, G and B".
        for (std::size_t j = 0; j < names.size(); ++j) terms += (j == 0 ? "" : j + 1 == names.size() ? " and " : ", ") + names[j];
        fit.reason = Format("ill-conditioned: the references' readings do not vary independently in %s (condition "
                            "number %.3g, at most %.0f); measure references of more varied colour",
                            terms.c_str(), fit.conditionNumber, kMaxConditionNumber);
        fit.problem = FitProblem::IllConditioned;
        return fit;
    }
    // Solves one normal equation per XYZ row, and all three share gram. The solution is in scaled
    // units, so multiplying by scale[i] converts it back to raw terms.
    for (int r = 0; r < 3; ++r) {
        std::array<double, kMaxColumns> rhs{};
        for (std::size_t p = 0; p < n; ++p)
            for (int i = 0; i < k; ++i) rhs[i] += design[p][i] * Known(points[p], r);
        const auto x = SolveSpd(gram, rhs, k);
        for (int i = 0; i < k; ++i) fit.matrix.rows[r][i] = x[i] * scale[i];
    }
    std::vector<Xyz> fitted;
    for (const CalibrationPoint& p : points) {
        fitted.push_back(fit.matrix.Apply(p.levels));
        // Residuals are CIEDE2000 differences between each known colour and its fitted colour,
        // taken against that reference's own white.
        fit.residuals.push_back(Difference(p, fitted.back(), white));
    }
    fit.residual = Summarise(fit.residuals);
    // With exactly as many references as terms, the fit passes through every point, so the
    // residuals are zero by construction.
    fit.exact = n == static_cast<std::size_t>(k);
    fit.ok = true;

    // Leave-one-out without refitting: for least squares, the prediction of
    // reference i by the fit to the others is y_i - e_i / (1 - h_ii), h the
    // hat matrix X (XᵀX)⁻¹ Xᵀ. A leverage of 1 means the others cannot
    // determine the fit without it: nothing to cross-validate.
    if (fit.exact) return fit;
    std::vector<double> cv;
    for (std::size_t p = 0; p < n; ++p) {
        std::array<double, kMaxColumns> row{};
        for (int i = 0; i < k; ++i) row[i] = design[p][i];
        // The leverage h_ii = x_iᵀ(XᵀX)⁻¹x_i is found with one more Cholesky solve instead of an
        // inverse.
        const auto z = SolveSpd(gram, row, k);
        double leverage = 0.0;
        for (int i = 0; i < k; ++i) leverage += row[i] * z[i];
        // If any reference has leverage at or near 1, the whole cross-validation is dropped and
        // crossValidated stays empty.
        if (!(1.0 - leverage > 1e-9)) return fit;
        const double f = 1.0 / (1.0 - leverage);
        const Xyz& known = points[p].known;
        const Xyz& y = fitted[p];
        // Each component is known − e/(1 − h). For example, known Y 50, fitted 49 and h 0.5 give
        // 50 − 1·2 = 48.
        const Xyz left{known.X - (known.X - y.X) * f, known.Y - (known.Y - y.Y) * f, known.Z - (known.Z - y.Z) * f};
        cv.push_back(Difference(points[p], left, white));
    }
    fit.crossValidation = std::move(cv);
    fit.crossValidated = Summarise(fit.crossValidation);
    return fit;
}

const ModelFit& CalibrationFit::Chosen() const
{
    // Falls back to the first fitted model when none matches model.
    for (const ModelFit& m : models)
        if (m.model == model) return m;
    return models.front();
}

CalibrationFit FitCalibration(std::span<const CalibrationPoint> points, const Xyz& white,
                              std::optional<CalibrationModel> requested)
{
    CalibrationFit fit;
    const std::size_t n = points.size();
    // Every model is fitted, whatever was requested, so that the reasons for the others can be
    // reported. fit.models follows kCalibrationModels order, which byModel relies on to turn a
    // model into an index.
    for (CalibrationModel m : kCalibrationModels) fit.models.push_back(FitModel(m, points, white));
    auto byModel = [&](CalibrationModel m) -> const ModelFit& {
        return fit.models[static_cast<std::size_t>(std::find(kCalibrationModels.begin(), kCalibrationModels.end(), m) -
                                                   kCalibrationModels.begin())];
    };
    // A model may be chosen by cross-validation only with kSpareReferences more references than it
    // has terms.
    auto needs = [](CalibrationModel m) { return static_cast<std::size_t>(TermCount(m) + kSpareReferences); };

    // A requested model is used whenever it fits at all. Cross-validation and reference counts are
    // not checked for it.
    if (requested) {
        const ModelFit& m = byModel(*requested);
        fit.model = *requested;
        if (!m.ok) {
            fit.reason = m.reason;
            fit.problem = m.problem;
            return fit;
        }
        fit.why = std::string(ModelName(*requested)) + ", as asked";
    } else {
        std::vector<const ModelFit*> supported;
        for (const ModelFit& m : fit.models)
            if (m.ok && m.crossValidated && n >= needs(m.model)) supported.push_back(&m);
        if (supported.empty()) {
            // With nothing supported, linear3 is used if it fits at all. For fewer than 3
            // references, the failure is reworded to give both the minimum and the count needed
            // for cross-validation.
            const ModelFit& linear = byModel(CalibrationModel::Linear3);
            if (!linear.ok) {
                fit.problem = linear.problem;
                fit.reason = n < 3 ? Format("underdetermined: %zu reference(s), at least 3 are needed (%zu to choose "
                                            "the model by cross-validation)",
                                            n, needs(CalibrationModel::Linear3))
                                   : linear.reason;
                return fit;
            }
            fit.model = CalibrationModel::Linear3;
            fit.why = Format("linear3: %zu references are too few to choose a model by cross-validation (%zu "
                             "are needed)",
                             n, needs(CalibrationModel::Linear3));
        } else {
            // In the order of their terms: more terms must earn their place by
            // more than the noise of the estimate.
            const ModelFit* best = supported.front();
            // A later model replaces the current best only if its leave-one-out mean is lower by
            // at least the larger of kMinModelGain and kMinModelShare times the best's mean.
            // Smaller gains, and ties, keep the earlier model in kCalibrationModels order.
            for (const ModelFit* m : supported) {
                const double b = best->crossValidated->mean;
                if (m->crossValidated->mean < b - std::max(kMinModelGain, kMinModelShare * b)) best = m;
            }
            fit.model = best->model;
            if (supported.size() == 1) {
                fit.why = Format("%s: the only model %zu references support with %d to spare for cross-validation",
                                 ModelName(best->model), n, kSpareReferences);
            } else {
                fit.why = Format("%s: the lowest leave-one-out mean CIEDE2000 (%.2f) of the models %zu references "
                                 "support (",
                                 ModelName(best->model), best->crossValidated->mean, n);
                bool first = true;
                for (const ModelFit* m : supported) {
                    if (m == best) continue;
                    fit.why += Format("%s%s %.2f", first ? "" : ", ", ModelName(m->model), m->crossValidated->mean);
                    first = false;
                }
                fit.why += ")";
            }
            std::string others;
            for (const ModelFit& m : fit.models) {
                // Each model outside supported is listed with one cause, checked in this order:
                // too few references, then no cross-validation, then the head of its failure
                // reason.
                if (std::find(supported.begin(), supported.end(), &m) != supported.end()) continue;
                others += others.empty() ? "; " : ", ";
                others += ModelName(m.model);
                others += n < needs(m.model) ? Format(" needs %zu references", needs(m.model))
                          : m.ok             ? std::string(" cannot be cross-validated")
                                             : " " + ReasonHead(m.reason);
            }
            fit.why += others;
        }
    }
    const ModelFit& chosen = fit.Chosen();
    // These notes are appended for requested and automatically chosen models alike.
    if (chosen.exact)
        fit.why += "; an exact fit: as many references as terms, so the residuals are 0 whatever the sensor does and "
                   "say nothing of its accuracy";
    else if (!chosen.crossValidated)
        fit.why += "; the references are too few to leave one out";
    fit.ok = true;
    return fit;
}

CalibratedColour CalibratedValues(const CalibrationMatrix& matrix, const RawLevels& levels, const Xyz& white)
{
    CalibratedColour c;
    c.xyz = matrix.Apply(levels);
    c.xy = ToChromaticity(c.xyz);
    // When no chromaticity comes back, u′v′ and CCT stay unset, while Lab is still computed from
    // xyz.
    if (c.xy) {
        c.uvPrime = ToUvPrime(*c.xy);
        c.cct = CorrelatedColourTemperature(*c.xy);
    }
    c.lab = ToLab(c.xyz, white);
    return c;
}

}  // namespace velk
