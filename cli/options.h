// SPDX-License-Identifier: MIT
// velk-cli's command line, parsed into one struct.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour/calibration.h"
#include "device/channels.h"

namespace velk::cli {

enum class Command {
    Ports, Detect, Stream, Measure, Params, Set, Led, Offset, Reset, Balance,
    CalibrateAdd, CalibrateFit, CalibrateShow
};
enum class Format { Auto, Csv, Jsonl, Table, Influx };

struct Options {
    Command command = Command::Ports;
    std::string port;  // "COMn" or a device path; empty: the remembered port, else detection
    std::vector<std::string> ports;  // every --port, in order (stream takes several)
    Format format = Format::Auto;
    bool verbose = false;

    bool all = false;                // detect --all, stream --all
    std::optional<double> reconnect; // stream --reconnect, seconds
    std::string mqtt;                // stream --mqtt HOST[:PORT]; empty: none
    std::string topic = "velk";      // stream --topic
    int qos = 0;                     // stream --qos, of the readings (1 by default with a spool)
    std::string clientId;            // stream --client-id
    std::string mqttAuth;            // stream --mqtt-auth FILE
    bool mqttTls = false;            // stream --mqtt-tls, or implied by a certificate option
    std::string mqttCafile, mqttCapath, mqttCert, mqttKey;  // stream --mqtt-cafile ...
    std::string influx;              // stream --influx URL; empty: none
    std::string influxDb;            // stream --influx-db (1.x)
    std::string influxBucket, influxOrg;  // stream --influx-bucket, --influx-org (2.x)
    std::string influxAuth;          // stream --influx-auth FILE
    std::string influxCafile, influxCapath, influxCert, influxKey;  // stream --influx-cafile ...
    std::string spool;               // stream --spool DIR; empty: the default
    bool noSpool = false;            // stream --no-spool: memory only
    std::uint64_t spoolMax = 256ULL << 20;  // stream --spool-max
    std::optional<long> count;       // stream --count
    std::optional<double> duration;  // stream --duration, seconds
    std::string output;              // stream --output; empty: standard output
    std::optional<int> average;      // stream --average N (with --calibration)
    bool keepConditions = false;     // stream --keep-conditions (with --calibration)
    long samples = 0;                // measure --samples
    std::optional<RegisterValues> cap;          // set --cap
    std::optional<RegisterValues> integration;  // set --int
    int ledLevel = 0;                // led LEVEL
    bool offsetOn = false;           // offset on|off

    std::string calibration;                   // calibrate --file, stream/measure --calibration
    std::optional<std::array<double, 3>> xyz;  // calibrate add --xyz
    std::optional<std::array<double, 2>> xy;   // calibrate add --xy (with --lux)
    double lux = 0.0;
    std::string name;                          // calibrate add --name
    std::optional<int> calibrationLed;         // calibrate add --led
    std::optional<bool> calibrationOffset;     // calibrate add --offset
    std::optional<CalibrationModel> model;     // calibrate fit --model; none: auto
};

// The options, or the exit status when the run ends here: 0 after --help or
// --version (printed on standard output), 2 after a usage error (explained
// on standard error).
struct ParsedOptions {
    std::optional<Options> options;
    int exitCode = 0;
};

ParsedOptions ParseOptions(int argc, char** argv);

}  // namespace velk::cli
