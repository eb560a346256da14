// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "cli/exit_codes.h"
#include "delivery/size.h"
#include "res/version.h"

namespace velk::cli {

namespace {

// Printed as the help's footer through app.footer, after the option lists.
constexpr const char* kExitText =
    "Exit status:\n"
    "  0  done (a stream ended by its count, its duration, or by SIGINT, SIGTERM or\n"
    "     SIGHUP after \"$ACT\" was sent and the port released)\n"
    "  1  the output could not be written (a reader that went away, such as head,\n"
    "     ends the run quietly), or a command was stopped by a signal before it\n"
    "     was done (measure still prints the statistics of the readings it has)\n"
    "  2  usage error\n"
    "  3  the port cannot be opened (absent, busy, no permission)\n"
    "  4  no answer from the board, or the link lost\n"
    "  5  the calibration file cannot be read, is no calibration, is not fitted\n"
    "     (stream, measure), or cannot be fitted (calibrate fit)\n";

// Appended to usage errors that do not point at one command's help.
constexpr const char* kSeeHelp = "(velk-cli --help lists the commands and options)\n";

// The word that stood where the command belongs, after a failed parse that
// reached no command: the first argument left over that is not an option.
std::string UnknownCommand(const CLI::App& app)
{
    // Once a command was parsed, the failure lies elsewhere, so no word is named. Otherwise the
    // first leftover argument without a leading '-' is taken: if "frobnicate --verbose" is left
    // over, the result is "frobnicate".
    if (!app.get_subcommands().empty()) return {};
    for (const std::string& arg : app.remaining())
        if (!arg.empty() && arg.front() != '-') return arg;
    return {};
}

// "R,G,B,C", each from 0 to max.
std::optional<RegisterValues> ParseFour(const std::string& text, std::uint32_t max)
{
    RegisterValues values;
    std::istringstream in(text);
    std::string field;
    std::size_t i = 0;
    // Each comma-separated field must be 1 to 5 digits, with no sign or space. The length cap
    // keeps stoul from overflowing before the range check. A fifth field fails at once through i
    // >= 4.
    while (std::getline(in, field, ',')) {
        if (i >= 4 || field.empty() || field.find_first_not_of("0123456789") != std::string::npos ||
            field.size() > 5)
            return std::nullopt;
        const unsigned long v = std::stoul(field);
        // Example with max 15: "15,15,15,16" fails here on the 16.
        if (v > max) return std::nullopt;
        values[i++] = static_cast<std::uint32_t>(v);
    }
    // getline yields no empty field after a trailing comma, so "1,2,3,4," would count four fields;
    // text.back() catches that case. Empty text stops at i != 4 first, so back() is never called
    // on it.
    if (i != 4 || text.back() == ',') return std::nullopt;
    return values;
}

// CLI11's convention: an empty string means accepted, anything else is the error shown. "R,G,B,C"
// is the description shown in the help.
CLI::Validator FourValues(std::uint32_t max)
{
    return CLI::Validator(
        [max](std::string& text) -> std::string {
            return ParseFour(text, max) ? std::string()
                                        : "four values from 0 to " + std::to_string(max) + ", as R,G,B,C";
        },
        "R,G,B,C");
}

// The whole text must be consumed, so "", "5x" and " " fail. The test v > 0 also rejects 0,
// negatives and NaN, because a comparison with NaN is false.
const CLI::Validator kAboveZero(
    [](std::string& text) -> std::string {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        return end != text.c_str() && *end == '\0' && v > 0 ? std::string() : "a number above 0, not \"" + text + "\"";
    },
    "");

// "a,b,c": N finite numbers.
template <std::size_t N>
std::optional<std::array<double, N>> ParseNumbers(const std::string& text)
{
    std::array<double, N> values{};
    std::istringstream in(text);
    std::string field;
    std::size_t i = 0;
    // Like ParseFour, but decimals are allowed. An empty field fails explicitly, because strtod on
    // "" leaves end at a '\0' and would otherwise pass. Negatives and infinities fail too.
    while (std::getline(in, field, ',')) {
        char* end = nullptr;
        const double v = std::strtod(field.c_str(), &end);
        if (i >= N || field.empty() || *end != '\0' || !std::isfinite(v) || v < 0) return std::nullopt;
        values[i++] = v;
    }
    // A trailing comma or a count other than N fails. Example: "95.05,100,108.9" gives three
    // values, while "0.31,0.33," fails for N = 2.
    if (i != N || text.back() == ',') return std::nullopt;
    return values;
}

template <std::size_t N>
CLI::Validator NumberList(const char* shape)
{
    return CLI::Validator(
        [shape](std::string& text) -> std::string {
            // Only instantiated with N = 3 and N = 2, hence the two words.
            return ParseNumbers<N>(text) ? std::string() : std::string(N == 3 ? "three" : "two") +
                                                               " numbers of 0 or more, as " + shape;
        },
        shape);
}

}  // namespace

ParsedOptions ParseOptions(int argc, char** argv)
{
    CLI::App app{"Reads the VELK colour sensor board on a serial port: readings as CSV, JSON lines or a\n"
                 "table, and the board's parameter, LED, offset, reset and white-balance commands.",
                 "velk-cli"};
    app.footer(kExitText);
    app.set_version_flag("--version", std::string("velk-cli ") + kVersionRecord.fileVersion);
    // At most one; none is reported below, naming what stood in its place.
    app.require_subcommand(0, 1);
    app.fallthrough();  // the common options may follow the command too
    // An option given twice is a mistake, not a choice of the last.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);

    Options o;
    // "auto" is the default and maps to Format::Auto below, where no other name matches.
    std::string format = "auto";
    // TakeAll overrides the Throw default, so each --port adds to o.ports. With expected(1) and no
    // extra args, each occurrence takes one value: "--port A B" leaves B over.
    app.add_option("--port", o.ports, "COMn (through the profile's [Ports]) or a device path; stream and measure "
                                      "take it more than once")
        ->option_text("COMn|PATH")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->expected(1)
        ->allow_extra_args(false);
    app.add_option("--format", format, "records as csv, jsonl, table or influx (the InfluxDB line protocol; "
                                       "stream only) (default: table on a terminal, csv otherwise)")
        ->check(CLI::IsMember({"auto", "csv", "jsonl", "table", "influx"}));
    app.add_flag("-v,--verbose", o.verbose, "trace every frame sent and line received on standard error");

    // These pointers are only asked parsed() after the parse, to pick the command and the checks
    // that apply.
    auto* ports = app.add_subcommand("ports", "every port of the port map: its terminal, present, busy");
    auto* detect = app.add_subcommand("detect", "find the board as (自動認識) does");
    // detect, stream and measure all write the same o.all; only one command is parsed per run.
    detect->add_flag("--all", o.all, "probe every port at once and list every board found");
    auto* stream = app.add_subcommand("stream", "one record per reading until stopped");
    stream->add_option("--count", o.count, "stop after N readings")->check(kAboveZero)->option_text("N");
    stream->add_option("--duration", o.duration, "stop after SECONDS")->check(kAboveZero)->option_text("SECONDS");
    stream->add_option("--output", o.output, "append the records to FILE")->option_text("FILE");
    // Kept so that --average and --keep-conditions can require it.
    auto* streamCalibration =
        stream->add_option("--calibration", o.calibration, "add the calibrated colour of each reading (from CAL); "
                                                           "sets the LED level, offset mode, CAP and INT to CAL's")
            ->option_text("CAL");
    stream->add_option("--average", o.average, "with --calibration, one record for every N readings: the colour of "
                                               "their mean, and the standard deviation of one reading (readings, "
                                               "X_sd ... b_sd)")
        ->needs(streamCalibration)->check(CLI::Range(1, 10000))->option_text("N");
    stream->add_flag("--keep-conditions", o.keepConditions, "with --calibration, leave the board as it is: CAP and INT "
                                                            "must be CAL's (exit status 2 if not), the LED level and "
                                                            "offset mode are taken to be CAL's")
        ->needs(streamCalibration);
    stream->add_flag("--all", o.all, "every port where a board answers, each board on its own");
    stream->add_option("--reconnect", o.reconnect, "try a lost board again every SECONDS")
        ->check(kAboveZero)->option_text("SECONDS");
    // Every MQTT option below needs this one.
    auto* mqtt = stream->add_option("--mqtt", o.mqtt, "also publish each record to the MQTT broker at HOST (port 1883 "
                                                      "unless given)")
                     ->option_text("HOST[:PORT]");
    stream->add_option("--topic", o.topic, "topics BASE/BOARD/reading and BASE/BOARD/status (default velk)")
        ->needs(mqtt)->option_text("BASE");
    // Kept optional so that "not given" differs from an explicit 0; it is resolved where o.qos is
    // set.
    std::optional<int> qos;
    stream->add_option("--qos", qos, "QoS of the readings (default 1 with a spool on disk, else 0)")
        ->needs(mqtt)->check(CLI::Range(0, 2));
    stream->add_option("--client-id", o.clientId, "the MQTT client id (each board's gets -BOARD added)")
        ->needs(mqtt)->option_text("ID");
    stream->add_option("--mqtt-auth", o.mqttAuth, "the broker's user (first line) and password (second) from FILE; "
                                                  "else VELK_MQTT_USER and VELK_MQTT_PASSWORD")
        ->needs(mqtt)->option_text("FILE");
    stream->add_flag("--mqtt-tls", o.mqttTls, "TLS (1.2 or later) to the broker, checked against the system's "
                                              "certificates (port 8883 unless given)")
        ->needs(mqtt);
    stream->add_option("--mqtt-cafile", o.mqttCafile, "TLS, the broker's certificate checked against the CA in FILE")
        ->needs(mqtt)->option_text("FILE");
    stream->add_option("--mqtt-capath", o.mqttCapath, "TLS, the broker's certificate checked against the CAs in DIR")
        ->needs(mqtt)->option_text("DIR");
    auto* mqttCert = stream->add_option("--mqtt-cert", o.mqttCert, "TLS with this client certificate (with --mqtt-key)")
                         ->needs(mqtt)->option_text("FILE");
    // --mqtt-key needs --mqtt-cert, and the next line makes the cert need the key. Either one
    // alone is a usage error.
    auto* mqttKey = stream->add_option("--mqtt-key", o.mqttKey, "the client certificate's private key")
                        ->needs(mqttCert)->option_text("FILE");
    mqttCert->needs(mqttKey);
    // Like --mqtt, this one is what every --influx-* option needs.
    auto* influx = stream->add_option("--influx", o.influx, "also write each record to the InfluxDB server at URL "
                                                            "(http:// or https://)")
                       ->option_text("URL");
    auto* influxDb = stream->add_option("--influx-db", o.influxDb, "the database (InfluxDB 1.x, /write)")
                         ->needs(influx)->option_text("NAME");
    // The 1.x database and the 2.x bucket exclude each other. Bucket and org need each other, but
    // neither is required here; the check after parsing demands one of the two forms.
    auto* bucket = stream->add_option("--influx-bucket", o.influxBucket, "the bucket (InfluxDB 2.x, /api/v2/write; "
                                                                         "with --influx-org)")
                       ->needs(influx)->excludes(influxDb)->option_text("NAME");
    auto* org = stream->add_option("--influx-org", o.influxOrg, "the organisation of --influx-bucket")
                    ->needs(bucket)->option_text("NAME");
    bucket->needs(org);
    stream->add_option("--influx-auth", o.influxAuth, "the server's user (first line) and password (second), or a "
                                                      "token (one line), from FILE; else VELK_INFLUX_TOKEN, or "
                                                      "VELK_INFLUX_USER and VELK_INFLUX_PASSWORD")
        ->needs(influx)->option_text("FILE");
    stream->add_option("--influx-cafile", o.influxCafile, "HTTPS, the server's certificate checked against the CA in "
                                                          "FILE (default: the system's certificates)")
        ->needs(influx)->option_text("FILE");
    stream->add_option("--influx-capath", o.influxCapath, "HTTPS, the server's certificate checked against the CAs in DIR")
        ->needs(influx)->option_text("DIR");
    auto* influxCert = stream->add_option("--influx-cert", o.influxCert, "HTTPS with this client certificate "
                                                                         "(with --influx-key)")
                           ->needs(influx)->option_text("FILE");
    // As with MQTT, --influx-cert and --influx-key need each other.
    auto* influxKey = stream->add_option("--influx-key", o.influxKey, "the client certificate's private key")
                          ->needs(influxCert)->option_text("FILE");
    influxCert->needs(influxKey);
    auto* spool = stream->add_option("--spool", o.spool, "keep what a server has not taken yet in DIR (default "
                                                         "$XDG_STATE_HOME/velk/spool or ~/.local/state/velk/spool)")
                      ->option_text("DIR");
    // --spool names a directory, and --no-spool keeps memory only, so they cannot both be given.
    stream->add_flag("--no-spool", o.noSpool, "keep what a server has not taken yet in memory only")->excludes(spool);
    // Validated here as text, then converted after the parse.
    std::string spoolMax;
    stream->add_option("--spool-max", spoolMax, "the spool's limit, beyond which the oldest readings are dropped "
                                                "(K, M, G; default 256M)")
        ->option_text("SIZE")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // Zero is refused, so the conversion after the parse always finds a positive value
                // behind the dereference.
                return ParseSize(text) && *ParseSize(text) > 0 ? std::string()
                                                               : "a size such as 64K, 256M or 2G, not \"" + text + "\"";
            },
            "SIZE"));
    auto* measure = app.add_subcommand("measure", "N readings, then mean, standard deviation, minimum and maximum (the hue's as an angle)");
    // Required for measure. calibrate add's --samples below writes the same field but is optional,
    // and defaults to 20 after the parse.
    measure->add_option("--samples", o.samples, "number of readings")->required()->check(kAboveZero)->option_text("N");
    measure->add_option("--calibration", o.calibration, "add the calibrated colour's statistics (from CAL)")
        ->option_text("CAL");
    measure->add_flag("--all", o.all, "every port where a board answers, each board's statistics");
    auto* params = app.add_subcommand("params", "read the CAP, INT and OFFSET registers");
    std::string cap, integration;
    // Both stay strings so that "neither given" can be checked after the parse.
    auto* set = app.add_subcommand("set", "write CAP and INT (a value not given is read from the board first)");
    set->add_option("--cap", cap, "CAP red, green, blue, clear (0 to 15)")->check(FourValues(15));
    set->add_option("--int", integration, "INT red, green, blue, clear (0 to 1023)")->check(FourValues(1023));
    auto* led = app.add_subcommand("led", "set the white LED's level");
    led->add_option("LEVEL", o.ledLevel, "0 to 255")->required()->check(CLI::Range(0, 255));
    auto* offset = app.add_subcommand("offset", "switch the sensor's offset mode");
    std::string onOff;
    offset->add_option("MODE", onOff, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
    auto* reset = app.add_subcommand("reset", "reset the sensor: CAP 15, INT 1023, offset mode off");
    auto* balance = app.add_subcommand("balance", "white balance from the next reading, written to INT");
    auto* calibrate = app.add_subcommand("calibrate", "references of known colour and the matrix fitted from them");
    // calibrate alone is not a command; exactly one of add, fit and show must follow it.
    calibrate->require_subcommand(1, 1);
    std::string xyz, xy, calOffset;
    auto* calAdd = calibrate->add_subcommand("add", "read the reference under the sensor and add it to CAL");
    // Same field as stream's and measure's --calibration; only one command is parsed per run.
    calAdd->add_option("--file", o.calibration, "(required) the calibration file, created when missing")
        ->required()->option_text("CAL");
    auto* xyzOption = calAdd->add_option("--xyz", xyz, "the reference's tristimulus values (white: Y = 100)")
                          ->check(NumberList<3>("X,Y,Z"));
    // --xy excludes --xyz and --lux needs --xy. --xy without --lux is not refused here, so that
    // case is checked after the parse.
    auto* xyOption = calAdd->add_option("--xy", xy, "a light source's chromaticity (with --lux)")
                         ->check(NumberList<2>("x,y"))->excludes(xyzOption);
    calAdd->add_option("--lux", o.lux, "a light source's illuminance (with --xy)")->needs(xyOption)->option_text("L");
    calAdd->add_option("--name", o.name, "the reference's name (default: its number)");
    calAdd->add_option("--samples", o.samples, "readings to average (default 20)")->check(kAboveZero)->option_text("N");
    calAdd->add_option("--led", o.calibrationLed, "LED level to read under (required for the first reference; "
                                                  "later ones use CAL's)")
        ->check(CLI::Range(0, 255))->option_text("LEVEL");
    calAdd->add_option("--offset", calOffset, "offset mode to read under, on or off (first reference; default off)")
        ->check(CLI::IsMember({"on", "off"}));
    auto* calFit = calibrate->add_subcommand(
        "fit", "fit a model, store it in CAL and print each model's leave-one-out and residual CIEDE2000");
    calFit->add_option("--file", o.calibration, "(required) the calibration file")->required()->option_text("CAL");
    // With "auto", o.model is left as it is.
    std::string model = "auto";
    calFit->add_option("--model", model, "linear3 (R,G,B), linear4 (and C), rootpoly2 (R,G,B and the roots of their "
                                         "products), rootpoly2c (and C), or auto: the lowest leave-one-out error "
                                         "(default auto)")
        ->check(CLI::IsMember({"auto", "linear3", "linear4", "rootpoly2", "rootpoly2c"}));
    auto* calShow = calibrate->add_subcommand("show", "print the references, each model's figures and the fit");
    calShow->add_option("--file", o.calibration, "(required) the calibration file")->required()->option_text("CAL");

    ParsedOptions result;
    // With no arguments at all, the full help goes to standard error with a usage status, not the
    // success that --help gets.
    if (argc <= 1) {
        std::cerr << app.help();
        result.exitCode = kExitUsage;
        return result;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 gives exit code 0 for --help and --version, which are thrown as parse "errors";
        // app.exit prints them.
        const int code = e.get_exit_code();
        if (code == 0) {
            app.exit(e);  // --help and --version: on standard output
            result.exitCode = kExitOk;
        } else if (const std::string unknown = UnknownCommand(app); !unknown.empty()) {
            std::cerr << "velk-cli: unknown command \"" << unknown << "\"\n" << kSeeHelp;
            result.exitCode = kExitUsage;
        } else {
            // The help of the command that was given lists its own options.
            std::string command;
            // Walks down the parsed commands, taking the parsed one at each level. For example
            // "calibrate add" with a bad --xyz builds " calibrate add", so the hint reads
            // "(velk-cli calibrate add --help lists its options)".
            for (const CLI::App* sub = &app; sub != nullptr;) {
                const CLI::App* next = nullptr;
                for (const CLI::App* s : sub->get_subcommands())
                    if (s->parsed()) next = s;
                if (next != nullptr) command += " " + next->get_name();
                sub = next;
            }
            std::cerr << "velk-cli: " << e.what() << "\n";
            if (command.empty()) std::cerr << kSeeHelp;
            else std::cerr << "(velk-cli" << command << " --help lists its options)\n";
            result.exitCode = kExitUsage;
        }
        return result;
    }
    // require_subcommand(0, 1) lets an empty command line through, so the missing command is
    // caught here.
    if (app.get_subcommands().empty()) {
        std::cerr << "velk-cli: a command is required\n" << kSeeHelp;
        result.exitCode = kExitUsage;
        return result;
    }
    if (set->parsed() && cap.empty() && integration.empty()) {
        std::cerr << "velk-cli: set needs --cap, --int or both\n";
        result.exitCode = kExitUsage;
        return result;
    }

    // Only stream and measure handle several boards. The next three checks apply to them: a single
    // --port for the rest, --all or --port but not both, and --calibration with one board.
    const bool several = stream->parsed() || measure->parsed();
    if (o.ports.size() > 1 && !several) {
        std::cerr << "velk-cli: only stream and measure take --port more than once\n" << kSeeHelp;
        result.exitCode = kExitUsage;
        return result;
    }
    if (several && o.all && !o.ports.empty()) {
        std::cerr << "velk-cli: --all and --port exclude each other\n" << kSeeHelp;
        result.exitCode = kExitUsage;
        return result;
    }
    if (several && !o.calibration.empty() && (o.ports.size() > 1 || o.all)) {
        std::cerr << "velk-cli: --calibration takes one board\n" << kSeeHelp;
        result.exitCode = kExitUsage;
        return result;
    }
    // Those runs keep each board's session to themselves, and would drop the
    // calibration unsaid.
    if (stream->parsed() && !o.calibration.empty() && (o.reconnect || !o.mqtt.empty() || !o.influx.empty())) {
        std::cerr << "velk-cli: --calibration does not go with --reconnect, --mqtt or --influx\n" << kSeeHelp;
        result.exitCode = kExitUsage;
        return result;
    }
    // o.port is the first --port; the commands for one board read it.
    if (!o.ports.empty()) o.port = o.ports.front();
    // These modes run boards by name, so the boards must be named rather than detected.
    if (stream->parsed() && o.ports.empty() && !o.all && (o.reconnect || !o.mqtt.empty() || !o.influx.empty())) {
        std::cerr << "velk-cli: --reconnect, --mqtt and --influx need the boards named: --port or --all\n" << kSeeHelp;
        result.exitCode = kExitUsage;
        return result;
    }
    // The option dependencies allow --influx alone, so a target database or bucket is required
    // here.
    if (stream->parsed() && !o.influx.empty() && o.influxDb.empty() && o.influxBucket.empty()) {
        std::cerr << "velk-cli: --influx needs --influx-db, or --influx-bucket with --influx-org\n" << kSeeHelp;
        result.exitCode = kExitUsage;
        return result;
    }
    // A spool option counts even when it only sets a default value, as long as it appears on the
    // command line.
    if (stream->parsed() && o.mqtt.empty() && o.influx.empty() &&
        (stream->count("--spool") + stream->count("--no-spool") + stream->count("--spool-max")) > 0) {
        std::cerr << "velk-cli: the spool is for --mqtt and --influx\n" << kSeeHelp;
        result.exitCode = kExitUsage;
        return result;
    }
    if (format == "influx" && !stream->parsed()) {
        std::cerr << "velk-cli: --format influx is for stream's records\n" << kSeeHelp;
        result.exitCode = kExitUsage;
        return result;
    }

    if (calAdd->parsed() && xyz.empty() && xy.empty()) {
        std::cerr << "velk-cli: calibrate add needs --xyz X,Y,Z, or --xy x,y with --lux L\n";
        result.exitCode = kExitUsage;
        return result;
    }
    if (calAdd->parsed() && !xy.empty() && calAdd->count("--lux") == 0) {
        std::cerr << "velk-cli: --xy needs --lux\n";
        result.exitCode = kExitUsage;
        return result;
    }

    // calibrate is not listed, only its subcommands. Each level allows one command, so at most one
    // entry matches, and that entry sets o.command.
    const std::pair<CLI::App*, Command> commands[] = {
        {calAdd, Command::CalibrateAdd}, {calFit, Command::CalibrateFit}, {calShow, Command::CalibrateShow},
        {ports, Command::Ports},   {detect, Command::Detect}, {stream, Command::Stream}, {measure, Command::Measure},
        {params, Command::Params}, {set, Command::Set},       {led, Command::Led},       {offset, Command::Offset},
        {reset, Command::Reset},   {balance, Command::Balance}};
    for (const auto& [sub, command] : commands)
        if (sub->parsed()) o.command = command;
    o.format = format == "csv"      ? Format::Csv
               : format == "jsonl"  ? Format::Jsonl
               : format == "table"  ? Format::Table
               : format == "influx" ? Format::Influx
                                    : Format::Auto;
    // The validators already accepted these strings, so the parse yields a value here.
    if (!cap.empty()) o.cap = ParseFour(cap, 15);
    if (!integration.empty()) o.integration = ParseFour(integration, 1023);
    o.offsetOn = onOff == "on";
    if (!xyz.empty()) o.xyz = ParseNumbers<3>(xyz);
    if (!xy.empty()) o.xy = ParseNumbers<2>(xy);
    if (!calOffset.empty()) o.calibrationOffset = calOffset == "on";
    // The default applies only to calibrate add; measure's --samples is required.
    if (calAdd->parsed() && o.samples == 0) o.samples = 20;
    // The spool-max validator guaranteed a positive size, so the dereference has a value.
    if (!spoolMax.empty()) o.spoolMax = *ParseSize(spoolMax);
    // A CA file, CA directory or client certificate implies TLS, and so port 8883 unless a port is
    // given.
    if (!o.mqttCafile.empty() || !o.mqttCapath.empty() || !o.mqttCert.empty()) o.mqttTls = true;
    // A spool is for readings the broker has acknowledged: QoS 1 unless asked.
    o.qos = qos ? *qos : o.noSpool ? 0 : 1;
    if (model != "auto") o.model = ModelFromName(model);
    result.options = o;
    return result;
}

}  // namespace velk::cli
