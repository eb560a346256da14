// SPDX-License-Identifier: MIT
#include "sensor/calibration_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <sstream>
#include <system_error>

namespace velk {

namespace {

using Json = nlohmann::ordered_json;

// A calibration of a few hundred references is some tens of kilobytes.
constexpr std::uintmax_t kMaxCalibrationSize = 1 << 20;
// Read refuses any file whose "format" is not this exact string, and CalibrationJson writes it
// into every file.
constexpr const char* kFormatName = "velk-calibration";

// The order red, green, blue, clear matches the level indices 0 to 3 used by SaturationOf and
// ReferenceDoubt.
const char* const kChannelNames[] = {"red", "green", "blue", "clear"};

// Copies any iterable of JSON-convertible values into a JSON array, in order.
Json Array(const auto& values)
{
    Json a = Json::array();
    for (const auto& v : values) a.push_back(v);
    return a;
}

Json SummaryJson(const ErrorSummary& s)
{
    return {{"mean", s.mean}, {"median", s.median}, {"p90", s.p90}, {"max", s.max}};
}

// Written in red, green, blue, clear order; Reader::Registers reads the four entries back by
// index.
Json Channels4(const RegisterValues& v) { return Json::array({v.red, v.green, v.blue, v.clear}); }

// Reading with the reason kept: the first failure names the field.
class Reader {
public:
    std::string error;

    // Only the first failure is kept, so the error names the field where reading first stopped;
    // false is returned so calls can be chained.
    bool Fail(const std::string& why)
    {
        if (error.empty()) error = why;
        return false;
    }
    // Keys outside the list are refused, but listed keys are not required here; Field reports the
    // missing ones.
    bool OnlyKeys(const Json& object, std::initializer_list<const char*> keys, const std::string& where)
    {
        if (!object.is_object()) return Fail(where + " is not an object");
        const std::set<std::string> known(keys.begin(), keys.end());
        for (const auto& [key, value] : object.items())
            if (!known.contains(key)) return Fail("unknown field \"" + key + "\" in " + where);
        return true;
    }
    // A missing key records the failure and yields nullptr. Number, Integer, Numbers and Registers
    // return false on nullptr without a new message, so the "has no" reason stays the one kept.
    const Json* Field(const Json& object, const char* key, const std::string& where)
    {
        const auto it = object.find(key);
        if (it == object.end()) {
            Fail(where + " has no \"" + key + "\"");
            return nullptr;
        }
        return &*it;
    }
    bool Number(const Json* j, const std::string& what, double& out)
    {
        if (j == nullptr) return false;
        if (!j->is_number()) return Fail(what + " is not a number");
        // Integers in the JSON are accepted as numbers too; is_number covers both.
        out = j->get<double>();
        if (!std::isfinite(out)) return Fail(what + " is not a finite number");
        return true;
    }
    // Only JSON integers pass, so 1.0 is refused. An unsigned value is compared as unsigned first,
    // since a very large one would otherwise turn into a wrong signed value under get<long long>.
    bool Integer(const Json* j, const std::string& what, long long low, long long high, long long& out)
    {
        if (j == nullptr) return false;
        if (!j->is_number_integer()) return Fail(what + " is not a whole number");
        const std::string range = " (" + std::to_string(low) + " to " + std::to_string(high) + ")";
        if (j->is_number_unsigned() && j->get<unsigned long long>() > static_cast<unsigned long long>(high))
            return Fail(what + " " + j->dump() + " is out of range" + range);
        out = j->get<long long>();
        if (out < low || out > high) return Fail(what + " " + j->dump() + " is out of range" + range);
        return true;
    }
    // The array must hold exactly N numbers, for example 3 for a white or 4 for a mean reading.
    template <std::size_t N>
    bool Numbers(const Json* j, const std::string& what, std::array<double, N>& out)
    {
        if (j == nullptr) return false;
        if (!j->is_array() || j->size() != N) return Fail(what + " is not a list of " + std::to_string(N) + " numbers");
        for (std::size_t i = 0; i < N; ++i)
            if (!Number(&(*j)[i], what, out[i])) return false;
        return true;
    }
    // Exactly four whole numbers, each from 0 to high (255 for CAP, 65535 for INT).
    bool Registers(const Json* j, const std::string& what, long long high, RegisterValues& out)
    {
        if (j == nullptr) return false;
        if (!j->is_array() || j->size() != 4) return Fail(what + " is not a list of 4 register values");
        for (std::size_t i = 0; i < 4; ++i) {
            long long v = 0;
            if (!Integer(&(*j)[i], what, 0, high, v)) return false;
            out[i] = static_cast<std::uint32_t>(v);
        }
        return true;
    }
};

// One number per reference, in the references' order; a different length fails with "do not match
// the references".
std::optional<std::vector<double>> PerReference(const Json* j, std::size_t count, const std::string& what,
                                                Reader& in)
{
    if (j == nullptr) return std::nullopt;
    if (!j->is_array() || j->size() != count)
        return in.Fail(what + " do not match the references"), std::nullopt;
    std::vector<double> values;
    for (const Json& e : *j) {
        double d = 0;
        if (!in.Number(&e, what, d)) return std::nullopt;
        values.push_back(d);
    }
    return values;
}

// All four keys are required, and no others are allowed.
std::optional<ErrorSummary> Summary(const Json* j, const std::string& what, Reader& in)
{
    if (j == nullptr) return std::nullopt;
    if (!in.OnlyKeys(*j, {"mean", "median", "p90", "max"}, what)) return std::nullopt;
    ErrorSummary s;
    if (!in.Number(in.Field(*j, "mean", what), what + "'s mean", s.mean) ||
        !in.Number(in.Field(*j, "median", what), what + "'s median", s.median) ||
        !in.Number(in.Field(*j, "p90", what), what + "'s 90th percentile", s.p90) ||
        !in.Number(in.Field(*j, "max", what), what + "'s maximum", s.max))
        return std::nullopt;
    return s;
}

// A value that is not a string is treated like an unknown name, and its JSON text is quoted in the
// message.
std::optional<CalibrationModel> ModelField(const Json* j, Reader& in)
{
    if (j == nullptr) return std::nullopt;
    const auto model = j->is_string() ? ModelFromName(j->get<std::string>()) : std::nullopt;
    if (!model) return in.Fail("the model " + j->dump() + " is not known"), std::nullopt;
    return model;
}

// Version 1: a matrix of 3 or 4 columns and its residuals.
std::optional<CalibrationResult> ReadFitVersion1(const Json& f, std::size_t references, Reader& in)
{
    // The version 1 fit names its column count rather than its model.
    if (!in.OnlyKeys(f, {"columns", "matrix", "residuals", "mean_residual", "max_residual"}, "the fit"))
        return std::nullopt;
    CalibrationResult fit;
    long long columns = 0;
    if (!in.Integer(in.Field(f, "columns", "the fit"), "the fit's columns", 3, 4, columns)) return std::nullopt;
    // 3 columns gives Linear3 and 4 gives Linear4; Integer has already limited columns to 3 or 4.
    fit.matrix.model = columns == 3 ? CalibrationModel::Linear3 : CalibrationModel::Linear4;
    const Json* m = in.Field(f, "matrix", "the fit");
    if (m == nullptr) return std::nullopt;
    if (!m->is_array() || m->size() != 3) return in.Fail("the matrix does not have 3 rows"), std::nullopt;
    for (std::size_t row = 0; row < 3; ++row) {
        std::array<double, 4> values{};
        if (!in.Numbers(&(*m)[row], "a row of the matrix", values)) return std::nullopt;
        // Version 1 rows always hold four numbers; a 3-column matrix must have a zero in the
        // fourth place.
        if (columns == 3 && values[3] != 0.0) return in.Fail("a 3-column matrix with a clear column"), std::nullopt;
        std::copy(values.begin(), values.end(), fit.matrix.rows[row].begin());
    }
    auto residuals = PerReference(in.Field(f, "residuals", "the fit"), references, "the fit's residuals", in);
    if (!residuals) return std::nullopt;
    fit.residuals = std::move(*residuals);
    // The stored mean and maximum are kept as read, while the residual summary at 879 is
    // recomputed from the residuals themselves.
    if (!in.Number(in.Field(f, "mean_residual", "the fit"), "the mean residual", fit.meanResidual) ||
        !in.Number(in.Field(f, "max_residual", "the fit"), "the maximum residual", fit.maxResidual))
        return std::nullopt;
    fit.residual = Summarise(fit.residuals);
    // The fit counts as exact when there are as many references as columns, for example 3
    // references with a 3-column matrix.
    fit.exact = references == static_cast<std::size_t>(columns);
    fit.why = std::string(ModelName(fit.matrix.model)) + ", from a version 1 file (not cross-validated)";
    return fit;
}

std::optional<CalibrationResult> ReadFit(const Json& f, std::size_t references, Reader& in)
{
    if (!in.OnlyKeys(f, {"model", "terms", "matrix", "why", "exact", "residuals", "residual", "cross_validation",
                         "cross_validated", "models"},
                     "the fit"))
        return std::nullopt;
    CalibrationResult fit;
    const auto model = ModelField(in.Field(f, "model", "the fit"), in);
    if (!model) return std::nullopt;
    fit.matrix.model = *model;
    const std::vector<std::string> names = TermNames(*model);
    const Json* terms = in.Field(f, "terms", "the fit");
    if (terms == nullptr) return std::nullopt;
    // The terms must equal TermNames(model) as a JSON list, with the same names in the same order.
    if (*terms != Json(names)) return in.Fail("the terms are not those of " + std::string(ModelName(*model))), std::nullopt;
    const Json* m = in.Field(f, "matrix", "the fit");
    if (m == nullptr) return std::nullopt;
    if (!m->is_array() || m->size() != 3) return in.Fail("the matrix does not have 3 rows"), std::nullopt;
    for (std::size_t row = 0; row < 3; ++row) {
        const Json& r = (*m)[row];
        // Each row must hold one coefficient per term of the model; rows of a longer length are
        // refused, not truncated.
        if (!r.is_array() || r.size() != names.size())
            return in.Fail("a row of the matrix does not have " + std::to_string(names.size()) +
                           " numbers, one for each term of " + ModelName(*model)),
                   std::nullopt;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!in.Number(&r[i], "a row of the matrix", fit.matrix.rows[row][i])) return std::nullopt;
    }
    const Json* why = in.Field(f, "why", "the fit");
    const Json* exact = in.Field(f, "exact", "the fit");
    if (why == nullptr || exact == nullptr) return std::nullopt;
    if (!why->is_string()) return in.Fail("the fit's reason is not text"), std::nullopt;
    if (!exact->is_boolean()) return in.Fail("\"exact\" is not true or false"), std::nullopt;
    fit.why = why->get<std::string>();
    fit.exact = exact->get<bool>();
    auto residuals = PerReference(in.Field(f, "residuals", "the fit"), references, "the fit's residuals", in);
    // The summary is read only when the residuals parsed, so the first failure stays with the
    // residuals.
    const auto residual = residuals ? Summary(in.Field(f, "residual", "the fit"), "the residual", in) : std::nullopt;
    if (!residual) return std::nullopt;
    fit.residuals = std::move(*residuals);
    fit.residual = *residual;
    // In this version the mean and maximum come from the summary instead of separate fields.
    fit.meanResidual = residual->mean;
    fit.maxResidual = residual->max;
    const Json* cv = in.Field(f, "cross_validation", "the fit");
    const Json* cvSummary = in.Field(f, "cross_validated", "the fit");
    if (cv == nullptr || cvSummary == nullptr) return std::nullopt;
    // Both keys must be present, and both must be null or both set: a file cannot carry
    // leave-one-out errors without their summary.
    if (cv->is_null() != cvSummary->is_null())
        return in.Fail("the leave-one-out errors and their summary do not go together"), std::nullopt;
    if (!cv->is_null()) {
        auto values = PerReference(cv, references, "the leave-one-out errors", in);
        const auto summary = values ? Summary(cvSummary, "the leave-one-out summary", in) : std::nullopt;
        if (!summary) return std::nullopt;
        fit.crossValidation = std::move(*values);
        fit.crossValidated = summary;
    }
    const Json* models = in.Field(f, "models", "the fit");
    if (models == nullptr) return std::nullopt;
    if (!models->is_array()) return in.Fail("the fit's models are not a list"), std::nullopt;
    for (const Json& j : *models) {
        if (!in.OnlyKeys(j, {"model", "refused", "residual", "cross_validated"}, "a model of the fit"))
            return std::nullopt;
        ModelFigures figures;
        const auto which = ModelField(in.Field(j, "model", "a model of the fit"), in);
        if (!which) return std::nullopt;
        figures.model = *which;
        // A refused model carries only its reason. Otherwise its residual summary is required and
        // its leave-one-out summary is optional (absent or null).
        if (const auto r = j.find("refused"); r != j.end()) {
            if (!r->is_string()) return in.Fail("a model's refusal is not text"), std::nullopt;
            figures.refused = r->get<std::string>();
        } else {
            const auto res = Summary(in.Field(j, "residual", "a model of the fit"), "a model's residual", in);
            if (!res) return std::nullopt;
            figures.residual = *res;
            if (const auto c = j.find("cross_validated"); c != j.end() && !c->is_null()) {
                const auto summary = Summary(&*c, "a model's leave-one-out summary", in);
                if (!summary) return std::nullopt;
                figures.crossValidated = summary;
            }
        }
        fit.models.push_back(std::move(figures));
    }
    return fit;
}

// Checks run in this order: an object, the format, the version, the allowed keys, the conditions,
// the white, the references, then the fit. The order decides which reason a bad file gets.
std::optional<Calibration> Read(const Json& root, Reader& in)
{
    Calibration cal;
    if (!root.is_object()) return in.Fail("not a calibration (no JSON object)"), std::nullopt;
    const auto format = root.find("format");
    // The format is checked before the version, so an unrelated JSON file is reported as not a
    // calibration.
    if (format == root.end() || *format != kFormatName) return in.Fail("not a calibration (no \"format\": \"velk-calibration\")"), std::nullopt;
    long long version = 0;
    const auto v = root.find("version");
    if (v == root.end() || !v->is_number_integer()) return in.Fail("no version number"), std::nullopt;
    version = v->get<long long>();
    // Only version 1 and kCalibrationVersion are read; any other number, including one between
    // them, is refused.
    if (version != 1 && version != kCalibrationVersion)
        return in.Fail("version " + v->dump() + " is not known (this program reads versions 1 to " +
                       std::to_string(kCalibrationVersion) + ")"),
               std::nullopt;
    if (!in.OnlyKeys(root, {"format", "version", "conditions", "white", "references", "fit"}, "the file"))
        return std::nullopt;

    if (const auto c = root.find("conditions"); c != root.end() && !c->is_null()) {
        if (!in.OnlyKeys(*c, {"cap", "int", "led", "offset_mode"}, "the conditions")) return std::nullopt;
        MeasuringConditions m;
        long long led = 0;
        if (!in.Registers(in.Field(*c, "cap", "the conditions"), "CAP", 255, m.gains.cap) ||
            !in.Registers(in.Field(*c, "int", "the conditions"), "INT", 65535, m.gains.integration) ||
            !in.Integer(in.Field(*c, "led", "the conditions"), "the LED level", 0, 255, led))
            return std::nullopt;
        m.ledLevel = static_cast<int>(led);
        const Json* mode = in.Field(*c, "offset_mode", "the conditions");
        if (mode == nullptr) return std::nullopt;
        if (!mode->is_boolean()) return in.Fail("the offset mode is not true or false"), std::nullopt;
        m.offsetMode = mode->get<bool>();
        cal.conditions = m;
    }
    std::array<double, 3> white{};
    if (!in.Numbers(in.Field(root, "white", "the file"), "the white", white)) return std::nullopt;
    // Every component of the white must be strictly greater than zero; a zero Y, for instance, is
    // refused.
    if (!(white[0] > 0 && white[1] > 0 && white[2] > 0)) return in.Fail("the white is not positive"), std::nullopt;
    cal.white = {white[0], white[1], white[2]};

    const Json* refs = in.Field(root, "references", "the file");
    if (refs == nullptr) return std::nullopt;
    if (!refs->is_array()) return in.Fail("the references are not a list"), std::nullopt;
    for (std::size_t i = 0; i < refs->size(); ++i) {
        const Json& r = (*refs)[i];
        const std::string where = "reference " + std::to_string(i + 1);
        // Version 1 references have no "spread" key.
        if (version == 1 ? !in.OnlyKeys(r, {"name", "xyz", "xy", "lux", "mean", "samples"}, where)
                         : !in.OnlyKeys(r, {"name", "xyz", "xy", "lux", "mean", "spread", "samples"}, where))
            return std::nullopt;
        CalibrationReference ref;
        const Json* name = in.Field(r, "name", where);
        if (name == nullptr) return std::nullopt;
        if (!name->is_string()) return in.Fail("the name of " + where + " is not text"), std::nullopt;
        ref.name = name->get<std::string>();
        // A reference must give exactly one of the two forms. "lux" without "xy" counts as the
        // light form and then fails on the missing "xy".
        const bool hasXyz = r.contains("xyz"), hasXy = r.contains("xy") || r.contains("lux");
        if (hasXyz == hasXy) return in.Fail(where + " needs either \"xyz\" or \"xy\" with \"lux\""), std::nullopt;
        std::optional<CalibrationReference> known;
        std::string why;
        if (hasXyz) {
            std::array<double, 3> xyz{};
            // contains() has confirmed the key, so the lookup finds it.
            if (!in.Numbers(&r["xyz"], "the XYZ of " + where, xyz)) return std::nullopt;
            known = SampleReference(ref.name, {xyz[0], xyz[1], xyz[2]}, &why);
        } else {
            std::array<double, 2> xy{};
            double lux = 0;
            if (!in.Numbers(in.Field(r, "xy", where), "the xy of " + where, xy) ||
                !in.Number(in.Field(r, "lux", where), "the illuminance of " + where, lux))
                return std::nullopt;
            known = LightReference(ref.name, {xy[0], xy[1]}, lux, &why);
        }
        if (!known) return in.Fail(where + " " + why), std::nullopt;
        // The validated reference replaces ref; its name was passed to the reference builders, so
        // it carries over.
        ref = std::move(*known);
        long long samples = 0;
        if (!in.Numbers(in.Field(r, "mean", where), "the mean reading of " + where, ref.mean) ||
            !in.Integer(in.Field(r, "samples", where), "the samples of " + where, 1, 1000000, samples))
            return std::nullopt;
        ref.samples = static_cast<int>(samples);
        // A spread is optional; when present it is four numbers, none negative.
        if (const auto sp = r.find("spread"); sp != r.end() && !sp->is_null()) {
            RawLevels spread{};
            if (!in.Numbers(&*sp, "the spread of " + where, spread)) return std::nullopt;
            if (std::any_of(spread.begin(), spread.end(), [](double d) { return d < 0; }))
                return in.Fail("the spread of " + where + " is negative"), std::nullopt;
            ref.spread = spread;
        }
        cal.references.push_back(std::move(ref));
    }
    // References are only meaningful together with the conditions they were read under, so a file
    // with references and no conditions is refused.
    if (!cal.references.empty() && !cal.conditions)
        return in.Fail("references without the conditions they were read under"), std::nullopt;

    if (const auto f = root.find("fit"); f != root.end() && !f->is_null()) {
        // The fit's layout follows the file's version, and both readers check residuals against
        // the number of references just read.
        auto fit = version == 1 ? ReadFitVersion1(*f, cal.references.size(), in)
                                : ReadFit(*f, cal.references.size(), in);
        if (!fit) return std::nullopt;
        cal.fit = std::move(*fit);
    }
    return cal;
}

// Text such as "CAP 15,15,15,15, INT 1023,1023,1023,1023, LED 0, offset mode off", used in
// WhyNotAddable's message.
std::string ConditionsText(const MeasuringConditions& c)
{
    auto regs = [](const RegisterValues& v) {
        return std::to_string(v.red) + "," + std::to_string(v.green) + "," + std::to_string(v.blue) + "," +
               std::to_string(v.clear);
    };
    return "CAP " + regs(c.gains.cap) + ", INT " + regs(c.gains.integration) + ", LED " +
           std::to_string(c.ledLevel) + ", offset mode " + (c.offsetMode ? "on" : "off");
}

}  // namespace

// Always writes the current version, with keys in insertion order because the JSON type is
// ordered. Conditions are left out when unknown, which Read accepts.
std::string CalibrationJson(const Calibration& cal)
{
    Json j;
    j["format"] = kFormatName;
    j["version"] = kCalibrationVersion;
    if (cal.conditions) {
        const MeasuringConditions& c = *cal.conditions;
        j["conditions"] = {{"cap", Channels4(c.gains.cap)},
                           {"int", Channels4(c.gains.integration)},
                           {"led", c.ledLevel},
                           {"offset_mode", c.offsetMode}};
    }
    j["white"] = {cal.white.X, cal.white.Y, cal.white.Z};
    j["references"] = Json::array();
    for (const CalibrationReference& r : cal.references) {
        Json ref;
        ref["name"] = r.name;
        // Lights are written as xy and lux rather than XYZ, so they read back as lights with their
        // source values.
        if (r.sourceXy) {
            ref["xy"] = {r.sourceXy->x, r.sourceXy->y};
            ref["lux"] = r.sourceLux;
        } else {
            ref["xyz"] = {r.known.X, r.known.Y, r.known.Z};
        }
        ref["mean"] = Array(r.mean);
        if (r.spread) ref["spread"] = Array(*r.spread);
        ref["samples"] = r.samples;
        j["references"].push_back(std::move(ref));
    }
    if (cal.fit) {
        const CalibrationResult& f = *cal.fit;
        const int terms = TermCount(f.matrix.model);
        Json rows = Json::array();
        // Only the model's term count of each row is written, matching the row-length check in
        // ReadFit.
        for (const auto& row : f.matrix.rows) rows.push_back(Array(std::span(row.data(), static_cast<std::size_t>(terms))));
        Json models = Json::array();
        for (const ModelFigures& m : f.models) {
            Json model{{"model", ModelName(m.model)}};
            // A refused model is written with its reason only, matching what ReadFit expects for
            // "refused".
            if (!m.refused.empty()) {
                model["refused"] = m.refused;
            } else {
                model["residual"] = SummaryJson(m.residual);
                // null when the model was not cross-validated; the reader treats null like an
                // absent key.
                model["cross_validated"] = m.crossValidated ? SummaryJson(*m.crossValidated) : Json();
            }
            models.push_back(std::move(model));
        }
        // Both cross_validation and cross_validated are written as null together when there is no
        // summary, keeping the pairing rule that ReadFit enforces.
        j["fit"] = {{"model", ModelName(f.matrix.model)},
                    {"terms", TermNames(f.matrix.model)},
                    {"matrix", rows},
                    {"why", f.why},
                    {"exact", f.exact},
                    {"residuals", Array(f.residuals)},
                    {"residual", SummaryJson(f.residual)},
                    {"cross_validation", f.crossValidated ? Array(f.crossValidation) : Json()},
                    {"cross_validated", f.crossValidated ? SummaryJson(*f.crossValidated) : Json()},
                    {"models", models}};
    }
    // Indented by two spaces, with a trailing newline.
    return j.dump(2) + '\n';
}

std::optional<Calibration> ParseCalibration(std::string_view text, std::string* reason)
{
    // Parsing with exceptions turned off yields a discarded value for invalid JSON instead of
    // throwing.
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    Reader in;
    std::optional<Calibration> cal;
    if (root.is_discarded()) in.Fail("not valid JSON");
    else cal = Read(root, in);
    // The reason is written only on failure; on success the caller's string is left untouched.
    if (!cal && reason != nullptr) *reason = in.error;
    return cal;
}

std::optional<Calibration> LoadCalibration(const std::filesystem::path& file, std::string* reason)
{
    auto fail = [&](const std::string& why) -> std::optional<Calibration> {
        if (reason != nullptr) *reason = file.string() + ": " + why;
        return std::nullopt;
    };
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return fail(ec.message());
    // A file over kMaxCalibrationSize (1,048,576 bytes) is refused before it is read.
    if (size > kMaxCalibrationSize) return fail("too large for a calibration (" + std::to_string(size) + " bytes)");
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    auto cal = ParseCalibration(text.str(), &why);
    if (!cal) return fail(why);
    return cal;
}

// The file is written next to the target under ".new" and then renamed over it, so a failed write
// leaves any existing file untouched and the temporary is removed.
bool SaveCalibration(const Calibration& cal, const std::filesystem::path& file, std::string* reason)
{
    std::filesystem::path temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << CalibrationJson(cal);
        // Flushing before the check makes a failed write show in the stream state while the file
        // is still open.
        out.flush();
        if (!out) {
            if (reason != nullptr) *reason = file.string() + ": cannot be written";
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        if (reason != nullptr) *reason = file.string() + ": " + ec.message();
        // ec is reused here only to absorb any failure of the removal; the rename's message is
        // already in the reason.
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

// Non-finite values are reported before negative ones; zero components are allowed.
std::optional<CalibrationReference> SampleReference(std::string name, const Xyz& xyz, std::string* reason)
{
    const char* why = nullptr;
    if (!std::isfinite(xyz.X) || !std::isfinite(xyz.Y) || !std::isfinite(xyz.Z))
        why = "has an X, Y or Z that is not a finite number";
    else if (xyz.X < 0 || xyz.Y < 0 || xyz.Z < 0)
        why = "has a negative X, Y or Z";
    if (why != nullptr) {
        if (reason != nullptr) *reason = why;
        return std::nullopt;
    }
    CalibrationReference ref;
    ref.name = std::move(name);
    ref.known = xyz;
    return ref;
}

std::optional<CalibrationReference> LightReference(std::string name, const Chromaticity& xy, double lux,
                                                   std::string* reason)
{
    // The conversion is done first, and its failure is refused like any other bad input. Also
    // refused are a negative x, x + y above 1, and a negative lux, all under one message.
    const auto known = FromChromaticity(xy, lux);
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y) || !std::isfinite(lux) || !known || xy.x < 0 ||
        xy.x + xy.y > 1 || lux < 0) {
        if (reason != nullptr) *reason = "has an x, y and lux that are not a colour";
        return std::nullopt;
    }
    CalibrationReference ref;
    ref.name = std::move(name);
    ref.sourceXy = xy;
    ref.sourceLux = lux;
    ref.known = *known;
    return ref;
}

// Channels are checked in the order red, green, blue, clear, and the first hit is reported. A
// level at or above kLevelMax saturates; in offset mode, so does one at or below 0.
std::optional<std::string> SaturationOf(const RawLevels& levels, bool offsetMode)
{
    for (std::size_t i = 0; i < 4; ++i) {
        if (levels[i] >= kLevelMax) return std::string("saturated: ") + kChannelNames[i] + " at 1023";
        if (offsetMode && levels[i] <= 0)
            return std::string("saturated: ") + kChannelNames[i] + " at " + FormatDouble(levels[i]) +
                   " in offset mode";
    }
    return std::nullopt;
}

std::optional<std::string> SaturationOf(const ReadingRecord& r, bool offsetMode)
{
    return SaturationOf(CalibrationLevels(r), offsetMode);
}

std::optional<std::string> WhyNotAddable(const Calibration& cal, const MeasuringConditions& conditions)
{
    // Before the first reference there are no conditions, so any conditions are accepted.
    if (!cal.conditions || *cal.conditions == conditions) return std::nullopt;
    return "read under " + ConditionsText(conditions) + ", but the calibration's references were read under " +
           ConditionsText(*cal.conditions);
}

void ReferenceReadings::Add(const ReadingRecord& reading, const KnownConditions& known)
{
    if (Done()) return;
    if (known.Complete() != conditions_) {
        refused_ = "the LED level, the offset mode, CAP or INT changed while the reference was read";
        return;
    }
    refused_ = SaturationOf(reading, conditions_.offsetMode);
    saturated_ = refused_.has_value();
    if (saturated_) return;
    const RawLevels levels = CalibrationLevels(reading);
    for (std::size_t i = 0; i < 4; ++i) {
        sum_[i] += levels[i];
        // Sums and sums of squares are enough for Read to give the mean and the sample deviation
        // without keeping the readings.
        sumSquares_[i] += levels[i] * levels[i];
    }
    ++count_;
}

// With no readings, the reference keeps its own mean; a spread needs at least two. For levels 10
// and 12, the sum is 22 and the sum of squares 244, so (244 − 484/2)/1 = 2 and the spread is about
// 1.414. std::max clamps a slightly negative rounding result to 0.
CalibrationReference ReferenceReadings::Read(CalibrationReference reference) const
{
    if (count_ > 0)
        for (std::size_t i = 0; i < 4; ++i) reference.mean[i] = sum_[i] / static_cast<double>(count_);
    if (count_ > 1) {
        RawLevels spread{};
        const double n = static_cast<double>(count_);
        for (std::size_t i = 0; i < 4; ++i)
            spread[i] = std::sqrt(std::max(0.0, (sumSquares_[i] - sum_[i] * sum_[i] / n) / (n - 1.0)));
        reference.spread = spread;
    }
    reference.samples = count_;
    return reference;
}

bool AddReference(Calibration& cal, CalibrationReference reference, const MeasuringConditions& conditions,
                  std::string* reason)
{
    if (auto why = WhyNotAddable(cal, conditions)) {
        if (reason != nullptr) *reason = std::move(*why);
        return false;
    }
    // The first reference fixes the calibration's conditions. Any fit is dropped, because it no
    // longer matches the references.
    cal.conditions = conditions;
    cal.references.push_back(std::move(reference));
    cal.fit.reset();
    return true;
}

std::vector<CalibrationPoint> CalibrationPoints(const Calibration& cal)
{
    std::vector<CalibrationPoint> points;
    // The third field tells whether the reference is a light, that is, whether it was given as xy
    // and lux.
    for (const CalibrationReference& r : cal.references) points.push_back({r.mean, r.known, r.sourceXy.has_value()});
    return points;
}

CalibrationFit Fit(Calibration& cal, std::optional<CalibrationModel> model)
{
    const std::vector<CalibrationPoint> points = CalibrationPoints(cal);
    CalibrationFit fit = FitCalibration(points, cal.white, model);
    // A failed fit also clears any earlier fit, so cal.fit is never left describing other
    // references.
    if (!fit.ok) {
        cal.fit.reset();
        return fit;
    }
    const ModelFit& chosen = fit.Chosen();
    CalibrationResult result;
    result.matrix = chosen.matrix;
    result.why = fit.why;
    result.exact = chosen.exact;
    result.residuals = chosen.residuals;
    result.residual = chosen.residual;
    result.meanResidual = chosen.residual.mean;
    result.maxResidual = chosen.residual.max;
    result.crossValidation = chosen.crossValidation;
    result.crossValidated = chosen.crossValidated;
    for (const ModelFit& m : fit.models)
        result.models.push_back({m.model, m.ok ? std::string() : m.reason, m.residual, m.crossValidated});
    cal.fit = std::move(result);
    return fit;
}

std::optional<std::string> ReferenceDoubt(const CalibrationReference& r)
{
    // A reference not yet read (samples 0) raises no doubt.
    if (r.samples == 0) return std::nullopt;
    const double highest = *std::max_element(r.mean.begin(), r.mean.end());
    // A weak signal is reported before any spread, and the highest of the four channel means
    // decides it.
    if (highest < kWeakReferenceCounts)
        return "a weak signal: the highest channel reads " + FormatDouble(highest) + " counts (under " +
               FormatDouble(kWeakReferenceCounts) + "); raise the LED level, CAP or INT";
    if (!r.spread) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        // The spread is taken as a share of the mean; a mean of 0 or below counts as share 0. For
        // example, a spread of 6 on a mean of 100 is 0.06, or 6 %, compared with
        // kMaxReferenceSpreadShare. Only the first channel over the limit is reported.
        const double share = r.mean[i] > 0 ? (*r.spread)[i] / r.mean[i] : 0.0;
        if (share > kMaxReferenceSpreadShare) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "a large spread: %s's readings vary by %.3g counts (standard deviation) about %.4g, %.0f %%",
                          kChannelNames[i], (*r.spread)[i], r.mean[i], 100.0 * share);
            return std::string(text);
        }
    }
    return std::nullopt;
}

std::optional<std::string> WhyNotKnown(const KnownConditions& known)
{
    // Reported in the order LED level, offset mode, CAP and INT, so only the first unknown one is
    // named.
    if (!known.ledLevel) return "the LED level is not known (set it in this session)";
    if (!known.offsetMode) return "the offset mode is not known (set it in this session)";
    if (!known.gains) return "CAP and INT are not known (read or write them in this session)";
    return std::nullopt;
}

std::optional<std::string> WhyNotCalibrated(const Calibration& cal, const KnownConditions& known)
{
    // The calibration itself is checked first, then whether the session knows all three
    // conditions, then each against the calibration's.
    if (!cal.fit || !cal.conditions) return "the calibration has not been fitted";
    const MeasuringConditions& c = *cal.conditions;
    if (auto why = WhyNotKnown(known)) return why;
    if (*known.ledLevel != c.ledLevel)
        return "LED level " + std::to_string(*known.ledLevel) + ", the calibration's is " + std::to_string(c.ledLevel);
    if (*known.offsetMode != c.offsetMode)
        return std::string("offset mode ") + (*known.offsetMode ? "on" : "off") + ", the calibration's is " +
               (c.offsetMode ? "on" : "off");
    if (known.gains->cap != c.gains.cap) return "CAP differs from the calibration's";
    if (known.gains->integration != c.gains.integration) return "INT differs from the calibration's";
    return std::nullopt;
}

CalibratedFields CalibrateReading(const Calibration& cal, const ReadingRecord& reading,
                                  const std::optional<std::string>& whyNot)
{
    CalibratedFields f;
    // Any reason not to calibrate, or a missing fit, gives default fields with calibrated left
    // false.
    if (whyNot || !cal.fit) return f;
    f.calibrated = true;
    f.colour = CalibratedValues(cal.fit->matrix, CalibrationLevels(reading), cal.white);
    return f;
}

}  // namespace velk
