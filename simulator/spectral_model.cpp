// SPDX-License-Identifier: MIT
#include "simulator/spectral_model.h"

#include "colour/cie1931.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>

namespace velk::sim {

// The data files, built in by cmake/embed_text.cmake.
extern const std::string_view k_sensor_rgbc_responsivity;
extern const std::string_view k_cie_led_illuminants;
extern const std::string_view k_cie_d65_spd;
extern const std::string_view k_cie_a_spd;
extern const std::string_view k_cie_d50_spd;
extern const std::string_view k_cie_f_illuminants;
extern const std::string_view k_colorchecker_ohta1997;

namespace {

// Luminous, ReflectanceXyz and LightChromaticity index kCie1931Observer with the same band index
// as a Spectrum. If the two grids differ, the build stops here instead of pairing wavelengths
// wrongly.
static_assert(kSpectrumBands == kCmfCount && kSpectrumFirstNm == kCmfFirstNm && kSpectrumStepNm == kCmfStepNm,
              "the spectra share the observer's grid");

// Only spaces and tabs are stripped in front, but a trailing CR is stripped too, so tables and CSV
// files with CRLF line ends parse like LF ones.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Each comma ends a field, so "a,,b" gives three fields with an empty middle one, a trailing comma
// gives an empty last field, and a line without a comma gives one field.
std::vector<std::string_view> Split(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const auto comma = line.find(',');
        fields.push_back(Trim(line.substr(0, comma)));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

// std::from_chars rejects a leading "+", so it is dropped first. The whole text must be consumed
// and the value finite: "+0.5" gives 0.5, while "0.5x", an empty text and "inf" fail.
bool ToNumber(std::string_view text, double& out)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// A table of the data: the header's names and, for each, its values at the
// grid's wavelengths (the files hold them all; some hold more).
struct Table {
    std::vector<std::string> names;
    std::vector<Spectrum> columns;
};

// The first line that is neither blank nor a "#" comment is the header. Every later line must have
// one field more than the header has names, and a number first, or the built-in data is treated as
// broken and a logic_error is thrown.
Table ParseTable(std::string_view text)
{
    Table table;
    bool header = true;
    std::vector<bool> seen(kSpectrumBands, false);
    while (!text.empty()) {
        const auto eol = text.find('\n');
        const std::string_view line = Trim(text.substr(0, eol));
        // A last line without a newline takes the rest of the text, so the loop ends.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto fields = Split(line);
        if (header) {
            // Field 0 of the header names the wavelength column and is not kept, so names[c]
            // belongs to fields[c + 1] of each row.
            for (std::size_t i = 1; i < fields.size(); ++i) table.names.emplace_back(fields[i]);
            table.columns.resize(table.names.size());
            header = false;
            continue;
        }
        double nm = 0;
        if (fields.size() != table.names.size() + 1 || !ToNumber(fields[0], nm))
            throw std::logic_error("a built-in spectrum table has a bad line");
        // A row at 400 nm gives at = (400 - 380) / 5 = 4, band 4. Rows at 375 nm, 785 nm or 382.5
        // nm fall off the grid and are skipped silently, which lets a file hold more than the grid
        // needs.
        const double at = (nm - kSpectrumFirstNm) / kSpectrumStepNm;
        if (at < 0 || at > static_cast<double>(kSpectrumBands - 1) || at != std::floor(at)) continue;
        const auto band = static_cast<std::size_t>(at);
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            if (!ToNumber(fields[c + 1], table.columns[c][band]))
                throw std::logic_error("a built-in spectrum table has a bad value");
        // A second row for the same band overwrites the first one's values.
        seen[band] = true;
    }
    // Every band from 380 to 780 nm must have had a row, or the table counts as incomplete.
    if (std::find(seen.begin(), seen.end(), false) != seen.end())
        throw std::logic_error("a built-in spectrum table misses a wavelength");
    return table;
}

struct Data {
    std::array<Spectrum, 4> responsivity{};
    std::vector<std::string> patchNames;
    std::vector<Spectrum> patches;
    std::vector<std::string> lightNames;
    std::map<std::string, Spectrum, std::less<>> lights;
    Spectrum ledPerLux{};      // the LED per unit of illuminance
    Spectrum d65PerLux{};  // D65 likewise: the room's light and the colorimetric one
    // reflectanceScale and lightScale turn a Raw sum into counts. They are set once in TheData
    // from kScaleCounts.
    double reflectanceScale = 0.0;
    double lightScale = 0.0;
};

// The sum of a spectrum seen by ȳ: proportional to its illuminance.
double Luminous(const Spectrum& s)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < kSpectrumBands; ++i) sum += s[i] * kCie1931Observer[i].y;
    return sum;
}

// The result has a Luminous of exactly 1, so any multiple of the same spectrum gives the same
// result. TheData then scales it by a share or by lux.
Spectrum PerLux(const Spectrum& s)
{
    Spectrum out = s;
    const double y = Luminous(s);
    for (double& v : out) v /= y;
    return out;
}

// Each channel's signal is the dot product of the light with that channel's responsivity, in the
// order red, green, blue, clear. No scale is applied.
std::array<double, 4> Raw(const Data& d, const Spectrum& light)
{
    std::array<double, 4> out{};
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t i = 0; i < kSpectrumBands; ++i) out[c] += light[i] * d.responsivity[c][i];
    return out;
}

const Data& TheData()
{
    // A function-local static is built on the first call, and the language makes that thread-safe.
    // If building throws, the exception reaches the caller, and the next call tries again.
    static const Data data = [] {
        Data d;
        const Table resp = ParseTable(k_sensor_rgbc_responsivity);
        const char* const channels[] = {"red", "green", "blue", "clear"};
        for (std::size_t c = 0; c < 4; ++c) {
            // Channels are found by header name, so the order of the columns in the responsivity
            // file does not matter.
            const auto it = std::find(resp.names.begin(), resp.names.end(), channels[c]);
            if (it == resp.names.end()) throw std::logic_error("the responsivity table misses a channel");
            d.responsivity[c] = resp.columns[static_cast<std::size_t>(it - resp.names.begin())];
        }
        const Table chart = ParseTable(k_colorchecker_ohta1997);
        d.patchNames = chart.names;
        d.patches = chart.columns;
        // std::map::emplace keeps the first spectrum for a name that repeats, while lightNames
        // would list that name twice.
        for (std::string_view text : {k_cie_a_spd, k_cie_d65_spd, k_cie_d50_spd, k_cie_f_illuminants,
                                      k_cie_led_illuminants}) {
            const Table t = ParseTable(text);
            for (std::size_t i = 0; i < t.names.size(); ++i) {
                d.lightNames.push_back(t.names[i]);
                d.lights.emplace(t.names[i], t.columns[i]);
            }
        }
        // .at throws std::out_of_range when the LED or D65 is missing from every light table.
        d.ledPerLux = PerLux(d.lights.at(std::string(kLedLightName)));
        d.d65PerLux = PerLux(d.lights.at(std::string(kAmbientLightName)));
        const auto white = Raw(d, d.ledPerLux);
        // A perfect white (reflectance 1) under the LED at full share then reads exactly
        // kScaleCounts on its highest channel, since Raw is linear.
        d.reflectanceScale = kScaleCounts / *std::max_element(white.begin(), white.end());
        const auto daylight = Raw(d, d.d65PerLux);
        // A D65 source at kScaleLux reads kScaleCounts on its highest channel. LightSignal first
        // divides a light by its Luminous, so this holds for D65 at any absolute scale.
        d.lightScale = kScaleCounts / (kScaleLux * *std::max_element(daylight.begin(), daylight.end()));
        return d;
    }();
    return data;
}

}  // namespace

const std::vector<std::string>& PatchNames() { return TheData().patchNames; }

// The lookup is a linear search over the 24 names. The index found in patchNames is the same index
// into patches, since both come from the same table.
std::optional<Spectrum> PatchReflectance(std::string_view name)
{
    const Data& d = TheData();
    const auto it = std::find(d.patchNames.begin(), d.patchNames.end(), name);
    if (it == d.patchNames.end()) return std::nullopt;
    return d.patches[static_cast<std::size_t>(it - d.patchNames.begin())];
}

const std::vector<std::string>& LightNames() { return TheData().lightNames; }

std::optional<Spectrum> LightSpectrum(std::string_view name)
{
    const Data& d = TheData();
    // The map's std::less<> comparator allows the search with a string_view directly.
    const auto it = d.lights.find(name);
    if (it == d.lights.end()) return std::nullopt;
    return it->second;
}

// Only the first line that is neither blank nor a comment may be a header, and only if it is not
// two numbers. A later non-numeric line fails. lineNumber counts blank and comment lines too, so
// the reason names the line as it stands in the file.
std::optional<Spectrum> ParseSpectrumCsv(std::string_view text, std::string* reason)
{
    auto fail = [&](const std::string& why) -> std::optional<Spectrum> {
        if (reason != nullptr) *reason = why;
        return std::nullopt;
    };
    std::vector<std::pair<double, double>> points;
    int lineNumber = 0;
    bool first = true;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        const std::string_view line = Trim(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const auto fields = Split(line);
        double nm = 0, value = 0;
        const bool numbers = fields.size() == 2 && ToNumber(fields[0], nm) && ToNumber(fields[1], value);
        if (!numbers && first) {  // the header
            first = false;
            continue;
        }
        first = false;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (!numbers) return fail(where + "not a wavelength and a value");
        if (value < 0) return fail(where + "a negative value");
        // Wavelengths must rise strictly, which the lower_bound below relies on, and an equal
        // wavelength is refused, which avoids a zero divisor in the interpolation.
        if (!points.empty() && nm <= points.back().first) return fail(where + "the wavelengths do not rise");
        points.emplace_back(nm, value);
    }
    if (points.size() < 2) return fail("fewer than two wavelengths");
    Spectrum s{};
    for (std::size_t i = 0; i < kSpectrumBands; ++i) {
        const double nm = kSpectrumFirstNm + kSpectrumStepNm * static_cast<double>(i);
        const auto next = std::lower_bound(points.begin(), points.end(), nm,
                                           [](const auto& p, double w) { return p.first < w; });
        // A grid wavelength at or before the file's first point takes that point's value, and one
        // past the last point takes the last value. For example, with points (400, 0.2) and (410,
        // 0.4), 380 nm gives 0.2 and 405 nm gives 0.2 + 0.2 × 5 / 10 = 0.3.
        if (next == points.begin()) s[i] = points.front().second;
        else if (next == points.end()) s[i] = points.back().second;
        else {
            const auto& [n1, v1] = *next;
            const auto& [n0, v0] = *std::prev(next);
            s[i] = v0 + (v1 - v0) * (nm - n0) / (n1 - n0);
        }
    }
    return s;
}

std::array<double, 4> ReflectanceSignal(const Spectrum& reflectance, double ledShare, double ambient)
{
    const Data& d = TheData();
    Spectrum seen{};
    for (std::size_t i = 0; i < kSpectrumBands; ++i)
        seen[i] = (ledShare * d.ledPerLux[i] + ambient * d.d65PerLux[i]) * reflectance[i];
    auto out = Raw(d, seen);
    for (double& v : out) v *= d.reflectanceScale;
    return out;
}

std::array<double, 4> LightSignal(const Spectrum& light, double lux)
{
    const Data& d = TheData();
    const double luminous = Luminous(light);
    // A light with zero, negative or NaN luminous sum gives all zeros instead of dividing by it.
    // Otherwise the spectrum's own scale cancels, and only lux sets the level.
    if (!(luminous > 0.0)) return {};
    auto out = Raw(d, light);
    for (double& v : out) v *= d.lightScale * lux / luminous;
    return out;
}

Xyz ReflectanceXyz(const Spectrum& reflectance)
{
    const Data& d = TheData();
    Xyz xyz;
    for (std::size_t i = 0; i < kSpectrumBands; ++i) {
        // d65PerLux has a Luminous of 1, so with the factor 100 a reflectance of 1 everywhere
        // gives Y = 100.
        const double p = d.d65PerLux[i] * reflectance[i] * 100.0;
        xyz.X += p * kCie1931Observer[i].x;
        xyz.Y += p * kCie1931Observer[i].y;
        xyz.Z += p * kCie1931Observer[i].z;
    }
    return xyz;
}

Chromaticity LightChromaticity(const Spectrum& light)
{
    Xyz xyz;
    for (std::size_t i = 0; i < kSpectrumBands; ++i) {
        xyz.X += light[i] * kCie1931Observer[i].x;
        xyz.Y += light[i] * kCie1931Observer[i].y;
        xyz.Z += light[i] * kCie1931Observer[i].z;
    }
    // The absolute scale of the light cancels in x and y. When ToChromaticity has no value, a
    // default-constructed Chromaticity is returned.
    return ToChromaticity(xyz).value_or(Chromaticity{});
}

}  // namespace velk::sim
