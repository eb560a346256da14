// SPDX-License-Identifier: MIT
// The calibration workflow as a user runs it, through velk-cli, against the
// simulated board's spectral model with its default noise and ambient light:
// the 24 patches of the chart as references (X, Y, Z under D65 as a
// spectrophotometer gives them), 20 readings each, and each model's
// leave-one-out CIEDE2000; then light sources, calibrated on six at 500 lx
// and seven others read at 200 and 1000 lx, and their errors in
// illuminance, chromaticity and correlated colour temperature.
//
//   velk-calibration-workflow [VELK-CLI]     (default: the one built beside it)
#include "colour/calibration.h"
#include "colour/colorimetry.h"
#include "simulator/simulated_board.h"
#include "simulator/spectral_model.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Json = nlohmann::json;

// Defaults to the velk-cli path fixed at build time; main replaces it with its first argument when
// one is given.
std::string g_cli = VELK_CLI_PROGRAM;

// Wraps the text in single quotes for the shell that popen starts. Each embedded single quote
// becomes '\'' (close, escaped quote, reopen), so "it's" turns into 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// velk-cli with these arguments against a board showing what the options
// say; its standard output, and its status in *status.
std::string Run(velk::sim::BoardOptions options, const std::vector<std::string>& args, int* status)
{
    // Each call gets a fresh board built from the options, started before velk-cli runs and
    // stopped after its output is read. A board that will not start ends the whole program with
    // status 1.
    velk::sim::SimulatedBoard board(std::move(options));
    if (!board.Start()) {
        std::fprintf(stderr, "cannot start the simulated board\n");
        std::exit(1);
    }
    std::string command = Quote(g_cli) + " --port " + Quote(board.DevicePath());
    for (const std::string& a : args) command += " " + Quote(a);
    // The command is velk-cli pointed at the board's device, followed by the quoted arguments. Its
    // output is read to the end of file before pclose waits for it to finish.
    std::FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // When popen fails, the output stays empty and the status is -1. The caller sees the exit code
    // only after a normal exit, and 128 otherwise.
    const int raw = p != nullptr ? ::pclose(p) : -1;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
    board.Stop();
    return out;
}

// Returns velk-cli's output only on status 0. Any other status prints the failing arguments and
// ends the program with 1, so later steps never run on a broken file.
std::string Must(velk::sim::BoardOptions options, const std::vector<std::string>& args)
{
    int status = 0;
    std::string out = Run(std::move(options), args, &status);
    if (status != 0) {
        std::fprintf(stderr, "velk-cli failed (%d):", status);
        for (const auto& a : args) std::fprintf(stderr, " %s", a.c_str());
        std::fprintf(stderr, "\n");
        std::exit(1);
    }
    return out;
}

// Parses the JSON Lines output of --format jsonl, one object per non-empty line. A line that is
// not JSON throws from the parser, and nothing here catches it.
std::vector<Json> Lines(const std::string& text)
{
    std::vector<Json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(Json::parse(line));
    return lines;
}

// Joins the values with commas at six decimals, the form --xyz and --xy take. For example,
// {0.4124, 0.2126} gives "0.412400,0.212600".
std::string Numbers(std::initializer_list<double> values)
{
    std::string s;
    for (double v : values) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", v);
        s += (s.empty() ? "" : ",") + std::string(text);
    }
    return s;
}

// Only two record kinds from the fit output are printed: each "model" record becomes one table
// row, and the "fit" record gives the reason for the chosen model.
void PrintModels(const std::string& fitOutput)
{
    std::printf("  %-11s %5s  %28s   %s\n", "model", "terms", "leave-one-out CIEDE2000", "residuals (own references)");
    std::printf("  %-11s %5s  %6s %6s %6s %6s   %6s %6s\n", "", "", "mean", "median", "p90", "max", "mean", "max");
    for (const Json& r : Lines(fitOutput)) {
        if (r["kind"] == "model") {
            // The chosen model is marked with a trailing " *", which the "fit" record's line
            // explains.
            const std::string model = r["model"].get<std::string>() + (r["chosen"] == "yes" ? " *" : "");
            std::printf("  %-11s %5lld  ", model.c_str(), r["terms"].get<long long>());
            // A refused model prints its reason in place of every number and goes on to the next
            // record.
            if (r.contains("refused")) {
                std::printf("refused: %s\n", r["refused"].get<std::string>().c_str());
                continue;
            }
            // The leave-one-out columns print only when present. Otherwise a 27-wide placeholder
            // (four 6-wide fields plus three spaces) keeps the residual columns aligned.
            if (r.contains("loo_de2000_mean"))
                std::printf("%6.2f %6.2f %6.2f %6.2f   ", r["loo_de2000_mean"].get<double>(),
                            r["loo_de2000_median"].get<double>(), r["loo_de2000_p90"].get<double>(),
                            r["loo_de2000_max"].get<double>());
            else
                std::printf("%27s   ", "(too few references)");
            std::printf("%6.2f %6.2f\n", r["residual_de2000_mean"].get<double>(),
                        r["residual_de2000_max"].get<double>());
        }
        if (r["kind"] == "fit") std::printf("  * chosen: %s\n", r["why"].get<std::string>().c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // An optional first argument overrides the default velk-cli path.
    if (argc > 1) g_cli = argv[1];
    // The process id makes the working directory unique, so runs side by side do not share files.
    // It is removed at the end of main.
    const auto dir = std::filesystem::temp_directory_path() / ("velk-calibration-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string chart = (dir / "chart.json").string();
    const std::string lights = (dir / "lights.json").string();
    // Every board takes the next seed, counting up from 1 across the whole workflow. No two boards
    // share a seed, and the sequence is the same on each invocation.
    std::uint64_t seed = 1;

    std::printf("The 24 patches under the board's LED (LED-B3, level 255) and ambient D65 (0.05), noise 1 count,\n"
                "20 readings each; references X, Y, Z under D65:\n");
    bool first = true;
    // For each patch, the board shows its reflectance, and the reference XYZ comes from the same
    // reflectance. The references therefore match the board's spectral model exactly.
    for (const std::string& name : velk::sim::PatchNames()) {
        velk::sim::BoardOptions o;
        o.reflectance = velk::sim::PatchReflectance(name);
        o.seed = seed++;
        const velk::Xyz known = velk::sim::ReflectanceXyz(*o.reflectance);
        std::vector<std::string> args{"calibrate", "add", "--file", chart, "--xyz", Numbers({known.X, known.Y, known.Z}),
                                      "--name", name, "--samples", "20", "--format", "jsonl"};
        // Only the first patch's add carries --led 255. Later adds into the same file go without
        // it.
        if (first) args.insert(args.end(), {"--led", "255"});
        first = false;
        Must(o, args);
    }
    // The fit needs no board options; it works from the chart file the adds filled.
    const std::string chartFit = Must({}, {"calibrate", "fit", "--file", chart, "--format", "jsonl"});
    PrintModels(chartFit);

    std::printf("\nLight sources: calibrated on A, D65, F1, F8, LED-B1 and LED-B5 at 500 lx:\n");
    first = true;
    // Six lights at 500 lx. Each reference is the light's own xy chromaticity, and --lux 500
    // matches the board's o.lux.
    for (const char* name : {"A", "D65", "F1", "F8", "LED-B1", "LED-B5"}) {
        velk::sim::BoardOptions o;
        o.light = velk::sim::LightSpectrum(name);
        o.lux = 500.0;
        o.seed = seed++;
        const velk::Chromaticity xy = velk::sim::LightChromaticity(*o.light);
        std::vector<std::string> args{"calibrate", "add",  "--file", lights, "--xy", Numbers({xy.x, xy.y}), "--lux",
                                      "500",       "--name", name,   "--samples", "20", "--format", "jsonl"};
        // As with the chart, only the first add carries an LED option, here level 0.
        if (first) args.insert(args.end(), {"--led", "0"});
        first = false;
        Must(o, args);
    }
    const std::string lightFit = Must({}, {"calibrate", "fit", "--file", lights, "--format", "jsonl"});
    PrintModels(lightFit);

    std::printf("\nOther light sources read with that calibration, 20 readings each:\n");
    std::printf("  %-8s %6s  %8s %8s %8s  %7s %7s  %7s\n", "light", "lux", "lux err", "x err", "y err", "CCT", "CCT err",
                "Duv");
    double worstLux = 0.0, worstCct = 0.0;
    // Seven lights not used in the calibration, each read at 200 and 1000 lx, make fourteen
    // measuring runs.
    for (const char* name : {"D50", "F5", "LED-B2", "LED-B3", "LED-B4", "LED-BH1", "LED-V2"}) {
        for (double lux : {200.0, 1000.0}) {
            velk::sim::BoardOptions o;
            o.light = velk::sim::LightSpectrum(name);
            o.lux = lux;
            o.seed = seed++;
            const std::string out = Must(o, {"measure", "--samples", "20", "--calibration", lights, "--format", "jsonl"});
            velk::Xyz xyz;
            // The calibrated X, Y and Z means are picked out of the measure output by series name.
            // A series that is absent leaves that field as the Xyz default.
            for (const Json& r : Lines(out)) {
                if (r["series"] == "X") xyz.X = r["mean"];
                if (r["series"] == "Y") xyz.Y = r["mean"];
                if (r["series"] == "Z") xyz.Z = r["mean"];
            }
            const velk::Chromaticity truth = velk::sim::LightChromaticity(*o.light);
            // ToChromaticity can return nothing. Then the x and y errors print as NAN and no CCT
            // is computed.
            const auto xy = velk::ToChromaticity(xyz);
            std::optional<velk::ColourTemperature> cct;
            if (xy) cct = velk::CorrelatedColourTemperature(*xy);
            const auto trueCct = velk::CorrelatedColourTemperature(truth);
            // Y is taken as illuminance in lux, so the error is a percentage of the set level. For
            // example, Y 1012 at 1000 lx gives +1.20 %.
            const double luxError = 100.0 * (xyz.Y - lux) / lux;
            worstLux = std::max(worstLux, std::abs(luxError));
            std::printf("  %-8s %6.0f  %+7.2f%% %+8.4f %+8.4f  ", name, lux, luxError, xy ? xy->x - truth.x : NAN,
                        xy ? xy->y - truth.y : NAN);
            // The CCT error needs both the measured and the true temperature. Otherwise "-" is
            // printed, and the row does not count toward the worst CCT.
            if (cct && trueCct) {
                worstCct = std::max(worstCct, std::abs(cct->kelvin - trueCct->kelvin));
                std::printf("%7.0f %+7.0f  %+7.4f\n", trueCct->kelvin, cct->kelvin - trueCct->kelvin, cct->duv);
            } else {
                std::printf("%7s\n", "-");
            }
        }
    }
    std::printf("  worst: lux %.2f %%, CCT %.0f K\n", worstLux, worstCct);
    // Reached only when every step succeeded, since each failure exits earlier.
    std::filesystem::remove_all(dir);
    return 0;
}
