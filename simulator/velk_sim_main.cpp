// SPDX-License-Identifier: MIT
// velk-sim: a simulated sensor board on a pseudo-terminal. Prints the device
// path of its terminal end and answers there until SIGINT or SIGTERM.
#include "simulator/simulated_board.h"

#include "res/version.h"
#include "simulator/spectral_model.h"

#include <csignal>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The handler reaches the board through this pointer. It is set only between a successful Open and
// the return of Run, and is null otherwise.
velk::sim::SimulatedBoard* g_board = nullptr;

// This is used when --drift is given without a number in range.
constexpr double kDefaultDrift = 6.0;  // degrees a second: one turn a minute

// The handler only calls RequestStop, which the board declares usable from a signal handler. It
// has C linkage for sigaction.
extern "C" void OnSignal(int) {
    if (g_board != nullptr) g_board->RequestStop();
}

const char kUsage[] =
    "Usage: velk-sim [OPTION]...\n"
    "A simulated VELK colour sensor board on a pseudo-terminal. Prints the device\n"
    "path of the terminal end on standard output and answers there until\n"
    "interrupted (SIGINT or SIGTERM).\n"
    "\n"
    "Where:\n"
    "  --link PATH           make PATH a symbolic link to the terminal end, for a\n"
    "                        fixed [Ports] entry in the profile; an existing PATH\n"
    "                        is replaced only when it is a link an earlier velk-sim\n"
    "                        left (to a terminal that is gone), and only its own\n"
    "                        link is removed at the end\n"
    "  --log FILE            append every frame received to FILE\n"
    "  --counts FILE         at the end (a hang-up or a signal), append what was\n"
    "                        sent to FILE: readings, lines and dropped lines\n"
    "\n"
    "The target and the light:\n"
    "  --target R,G,B        reflectance of the target, 0 to 1 each (default 0.6,0.6,0.6)\n"
    "  --target-xyz X,Y,Z    the target by its tristimulus values, 0 to 200 each,\n"
    "                        relative to a perfect white at Y = 100 under the LED;\n"
    "                        the sensor's response to it is printed below\n"
    "  --patch NAME          the target is a patch of the 24-patch chart, by its\n"
    "                        name in the chart's order (see --list-patches), seen\n"
    "                        through the spectral model below\n"
    "  --reflectance FILE    the target's spectral reflectance from FILE, a CSV of\n"
    "                        wavelength (nm) and factor (0 to 1) a line, seen\n"
    "                        through the spectral model\n"
    "  --light NAME|FILE     no target and no LED: the sensor faces a light source,\n"
    "                        by name (A, D65, D50, F1, F5, F8, LED-B1 ... LED-V2;\n"
    "                        see --list-lights) or a CSV of nm and relative power\n"
    "  --lux L               the light source's illuminance (default 500)\n"
    "  --list-patches        print the chart's patches with their X, Y, Z under D65\n"
    "                        (a reference CSV that velk's calibration window imports)\n"
    "  --list-lights         print the light sources with their x, y, and end\n"
    "  --drift [DEG]         turn the target's hue DEG degrees a second (6 when no\n"
    "                        value is given: a turn a minute; default: fixed)\n"
    "  --ambient X           ambient light relative to the LED at full level (default 0.05)\n"
    "  --noise SIGMA         noise in counts (default 1)\n"
    "  --seed N              noise seed (default: from the clock)\n"
    "  --offsets R,G,B,C     OFFSET registers at start, may be negative (default 0,0,0,0)\n"
    "  --period MS           reading period for \"$ACS\" without an argument (default 100)\n"
    "\n"
    "Faults:\n"
    "  --silent              never answer\n"
    "  --handshake TEXT      answer \"$ACV\" with TEXT as the first line\n"
    "  --hang-up-after N     close the line after N lines\n"
    "  --garbage N           a garbled text line before every Nth line\n"
    "  --binary-noise N      random bytes (NUL, LF, 0xFF...) before every Nth line\n"
    "  --long-lines N        every Nth reading line longer than 255 characters\n"
    "  --byte-gap MS         wait MS milliseconds between the bytes sent\n"
    "  --short-params N      answer \"$ACR\" with only the first N of the twelve fields\n"
    "\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Example, a target whose colour turns round the hue circle once a minute:\n"
    "  velk-sim --target 0.8,0.3,0.2 --drift 6 --link /tmp/velk-board\n"
    "\n"
    "The spectral model (--patch, --reflectance, --light): a channel's level is\n"
    "the sum over 380 to 780 nm (5 nm steps) of the light, the target's\n"
    "reflectance and the channel's relative responsivity, scaled by the LED level\n"
    "(and the ambient light), CAP and INT as the other targets are, with the\n"
    "noise, offsets and clipping on top. The light on a target is the board's\n"
    "white LED, CIE LED-B3, and the room's, CIE D65 at --ambient times the LED's\n"
    "illuminance at full level. At CAP 15 and INT 1023 a perfect white under the\n"
    "LED at 255 (no ambient light) and a 1000 lx D65 light source each read 767\n"
    "counts, three quarters of full scale, on their highest channel (clear).\n"
    "Such a sensor is not a colorimeter: no matrix turns its channels into X, Y\n"
    "and Z exactly, and it sees a sample under its LED, not under D65.\n"
    "The data, built in with their sources named in their headers:\n"
    "  sensor_rgbc_responsivity.csv  a model RGBC sensor's responsivity\n"
    "  colorchecker_ohta1997.csv     the 24 patches' reflectance (N. Ohta, 1997)\n"
    "  cie_led_illuminants.csv       CIE LED-B1 ... LED-V2 (CIE 015:2018)\n"
    "  cie_d65_spd.csv, cie_d50_spd.csv, cie_a_spd.csv, cie_f_illuminants.csv\n"
    "                                CIE D65, D50, A, F1, F5 and F8 (CIE 15:2004)\n"
    "X, Y, Z are those of the CIE 1931 2-degree observer.\n";

// errno is cleared first because strtol only sets it on error. Input is base 10, and leading
// whitespace is accepted. "12x", an empty text, an overflow and anything outside lo to hi fail,
// and out is left unchanged.
bool ParseInt(const char* text, long lo, long hi, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseDouble(const char* text, double lo, double hi, double& out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    // The test is written as !(v >= lo && v <= hi) so that a "nan" text fails too, not only
    // numbers out of range.
    if (errno != 0 || end == text || *end != '\0' || !(v >= lo && v <= hi)) return false;
    out = v;
    return true;
}

template <std::size_t N, typename T, typename Parse>
bool ParseList(const char* text, std::array<T, N>& out, Parse parse) {
    std::stringstream in(text);
    std::string item;
    std::array<T, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        if (!std::getline(in, item, ',') || !parse(item.c_str(), values[i])) return false;
    }
    if (std::getline(in, item, ',')) return false;
    out = values;
    return true;
}

// A bad command line exits with status 2, while failures at run time return 1 from main.
int Usage(const std::string& problem) {
    std::cerr << "velk-sim: " << problem << "\nTry 'velk-sim --help'.\n";
    return 2;
}

}  // namespace

// Options are taken left to right, and a later one overrides an earlier one. --help,
// --list-patches, --list-lights and --version print and exit as soon as they are reached, so
// arguments after them are never checked.
int main(int argc, char** argv) {
    velk::sim::BoardOptions options;
    std::string countsFile;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        std::optional<std::string> attached;  // --option=value
        // Only a token starting with "--" is split, at its first "=": "--lux=500" becomes "--lux"
        // with "500" attached. A flag given a value, such as "--silent=1", does not match below
        // and ends as an unknown option.
        if (const auto eq = opt.find('='); opt.rfind("--", 0) == 0 && eq != std::string::npos) {
            attached = opt.substr(eq + 1);
            opt.resize(eq);
        }
        if (opt == "--help" || opt == "-h") {
            std::cout << kUsage << "\nThe sensor's response to --target-xyz: each channel, as a share of full\n"
                      << "scale (about 1500 counts at CAP 15, INT 1023 and the LED at 255), is\n"
                      << "X/100, Y/100 and Z/100 times these, plus a share of the clear channel that\n"
                      << "no colour channel sees; all of it scaled by the LED level (and the ambient\n"
                      << "light), CAP and INT, with the noise on top:\n";
            // The rows show kXyzResponse, the response that --target-xyz uses, and the clear row
            // adds kClearOwnShare.
            static const char* const names[] = {"red", "green", "blue", "clear"};
            for (std::size_t c = 0; c < 4; ++c) {
                char row[96];
                std::snprintf(row, sizeof row, "  %-6s %5.2f X %+5.2f Y %+5.2f Z", names[c],
                              velk::sim::kXyzResponse[c][0], velk::sim::kXyzResponse[c][1],
                              velk::sim::kXyzResponse[c][2]);
                std::cout << row;
                if (c == 3) std::cout << " + " << velk::sim::kClearOwnShare;
                std::cout << "\n";
            }
            return 0;
        }
        if ((opt == "--list-patches" || opt == "--list-lights") && !attached) {
            // A reference CSV that velk-cli calibrate import reads as it is.
            const bool patches = opt == "--list-patches";
            std::cout << (patches ? "name,X,Y,Z\n" : "name,x,y\n");
            // Every name listed comes from the same loaded data that PatchReflectance and
            // LightSpectrum search, so each lookup finds it, and the dereference has a value.
            for (const std::string& name : patches ? velk::sim::PatchNames() : velk::sim::LightNames()) {
                char row[128];
                if (patches) {
                    const velk::Xyz c = velk::sim::ReflectanceXyz(*velk::sim::PatchReflectance(name));
                    std::snprintf(row, sizeof row, ",%.4f,%.4f,%.4f", c.X, c.Y, c.Z);
                } else {
                    const velk::Chromaticity c = velk::sim::LightChromaticity(*velk::sim::LightSpectrum(name));
                    std::snprintf(row, sizeof row, ",%.5f,%.5f", c.x, c.y);
                }
                std::cout << name << row << "\n";
            }
            return 0;
        }
        if (opt == "--version" && !attached) {
            std::cout << "velk-sim " << velk::kVersionRecord.fileVersion << "\n";
            return 0;
        }
        if (opt == "--silent" && !attached) {
            options.silent = true;
            continue;
        }
        double number = 0.0;
        // A bare --drift takes the next argument only when it is a number from -36000 to 36000.
        // "--drift --seed 3" gives 6 degrees a second and leaves "--seed" in place. "--drift 12"
        // and "--drift=12" fall through to the valued branch, which reads 12.
        if (opt == "--drift" && !attached && (i + 1 >= argc || !ParseDouble(argv[i + 1], -36000.0, 36000.0, number))) {
            options.driftDegreesPerSecond = kDefaultDrift;
            continue;
        }
        // Any option that is not handled above must be one of these, each taking exactly one
        // value.
        static const char* const kValued[] = {"--link",    "--log",          "--counts",        "--target",  "--drift",
                                              "--target-xyz", "--patch", "--reflectance", "--light", "--lux",
                                              "--ambient", "--noise",        "--seed",          "--offsets",
                                              "--period",  "--handshake",    "--hang-up-after", "--garbage",
                                              "--binary-noise", "--long-lines", "--byte-gap",   "--short-params"};
        if (std::find(std::begin(kValued), std::end(kValued), opt) == std::end(kValued))
            return Usage("unknown option " + std::string(argv[i]));
        if (!attached && i + 1 >= argc) return Usage("option " + opt + " needs a value");
        // The value is the attached text or else the next argument, and i is advanced past it so
        // the loop does not read it as an option.
        const std::string valueText = attached ? *attached : std::string(argv[++i]);
        const char* value = valueText.c_str();
        bool ok = true;
        if (opt == "--link") {
            options.link = value;
        } else if (opt == "--log") {
            options.logFile = value;
        } else if (opt == "--counts") {
            countsFile = value;
        } else if (opt == "--target") {
            ok = ParseList(value, options.target, [](const char* t, double& v) { return ParseDouble(t, 0.0, 1.0, v); });
        } else if (opt == "--target-xyz") {
            std::array<double, 3> xyz{};
            ok = ParseList(value, xyz, [](const char* t, double& v) { return ParseDouble(t, 0.0, 200.0, v); });
            if (ok) options.targetXyz = xyz;
        } else if (opt == "--patch") {
            // Only a name from the chart is accepted, and the error message lists all names in the
            // chart's order.
            options.reflectance = velk::sim::PatchReflectance(valueText);
            if (!options.reflectance) {
                std::string names;
                for (const std::string& n : velk::sim::PatchNames()) names += (names.empty() ? "" : ", ") + n;
                return Usage("no patch \"" + valueText + "\" on the chart (" + names + ")");
            }
        } else if (opt == "--reflectance" || (opt == "--light" && !velk::sim::LightSpectrum(valueText))) {
            std::ifstream in(valueText, std::ios::binary);
            if (!in) {
                if (opt == "--light")
                    return Usage("no light source \"" + valueText + "\" (neither a name nor a file)");
                return Usage("cannot read " + valueText);
            }
            std::ostringstream text;
            text << in.rdbuf();
            std::string why;
            const auto spectrum = velk::sim::ParseSpectrumCsv(text.str(), &why);
            if (!spectrum) return Usage(valueText + ": " + why);
            (opt == "--light" ? options.light : options.reflectance) = spectrum;
        } else if (opt == "--light") {
            options.light = velk::sim::LightSpectrum(valueText);
        } else if (opt == "--lux") {
            ok = ParseDouble(value, 0.0, 1e6, options.lux);
        } else if (opt == "--drift") {
            ok = ParseDouble(value, -36000.0, 36000.0, options.driftDegreesPerSecond);
        } else if (opt == "--ambient") {
            ok = ParseDouble(value, 0.0, 10.0, options.ambient);
        } else if (opt == "--noise") {
            ok = ParseDouble(value, 0.0, 1023.0, options.noise);
        } else if (opt == "--seed") {
            // Any unsigned decimal is accepted. The text must be used up, and strtoull sets errno
            // on overflow.
            char* end = nullptr;
            errno = 0;
            options.seed = std::strtoull(value, &end, 10);
            ok = errno == 0 && end != value && *end == '\0';
        } else if (opt == "--offsets") {
            // Each offset is parsed as an int from -1023 to 1023, then stored in the int32 array.
            ok = ParseList(value, options.offsets, [](const char* t, std::int32_t& v) {
                int n = 0;
                if (!ParseInt(t, -1023, 1023, n)) return false;
                v = n;
                return true;
            });
        } else if (opt == "--period") {
            ok = ParseInt(value, 1, 60000, options.defaultPeriodMs);
        } else if (opt == "--handshake") {
            options.handshakeText = value;
        } else if (opt == "--hang-up-after") {
            ok = ParseInt(value, 1, 1000000000, options.hangUpAfterLines);
        } else if (opt == "--garbage") {
            ok = ParseInt(value, 1, 1000000, options.garbageEvery);
        } else if (opt == "--binary-noise") {
            ok = ParseInt(value, 1, 1000000, options.binaryNoiseEvery);
        } else if (opt == "--long-lines") {
            ok = ParseInt(value, 1, 1000000, options.longLineEvery);
        } else if (opt == "--byte-gap") {
            ok = ParseInt(value, 1, 10000, options.byteGapMs);
        } else if (opt == "--short-params") {
            ok = ParseInt(value, 0, 12, options.parameterFields);
        } else {
            return Usage("unknown option " + opt);
        }
        // The message repeats the value exactly as given.
        if (!ok) return Usage("bad value for " + opt + ": " + value);
    }

    velk::sim::SimulatedBoard board(options);
    std::string error;
    // If Open fails, no handler is installed and nothing is printed on standard output, so a
    // script waiting for the path line gets end of file instead.
    if (!board.Open(&error)) {
        std::cerr << "velk-sim: " << error << "\n";
        return 1;
    }
    // g_board is set before the handlers are installed, so a signal that arrives once they are
    // active always finds the board.
    g_board = &board;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed pipe or socket, such as standard output read by a
    // script that has exited, fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::cout << board.DevicePath() << std::endl;  // flushed: a script waits for this line
    // Run blocks until the handler calls RequestStop or the board hangs up.
    board.Run();
    // A signal that arrives after Run has returned then does nothing.
    g_board = nullptr;
    const velk::sim::BoardCounters counters = board.Counters();
    if (counters.hungUp) std::cerr << "velk-sim: hung up after " << counters.linesSent << " lines\n";
    if (!countsFile.empty()) {
        // One line a run, so that a script restarting the board on the same
        // link can sum its runs.
        std::ofstream counts(countsFile, std::ios::app);
        counts << "readings " << counters.readingsSent << " lines " << counters.linesSent << " dropped "
               << counters.linesDropped << (counters.hungUp ? " hung-up" : "") << "\n";
        // An unwritable counts file turns an otherwise finished run into exit status 1.
        if (!counts.flush()) {
            std::cerr << "velk-sim: cannot write " << countsFile << "\n";
            return 1;
        }
    }
    return 0;
}
