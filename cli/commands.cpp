// SPDX-License-Identifier: MIT
#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <unistd.h>
#include <vector>

#include "cli/board.h"
#include "cli/exit_codes.h"
#include "cli/measure_series.h"
#include "cli/output.h"
#include "cli/several.h"
#include "colour/statistics.h"
#include "device/port_list.h"
#include "sensor/calibration_file.h"
#include "sensor/detection.h"
#include "sensor/record_csv.h"
#include "sensor/record_file.h"
#ifndef _WIN32
#include "device/serial_devices.h"
#endif

namespace velk::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The stop path of every command that reached the board: "$ACT", the port
// released (a lost link has released it already), and the end explained.
int Finish(BoardSession& session, PumpEnd end, int doneCode, const char* waitingFor)
{
    session.Stop();
    switch (end) {
    case PumpEnd::Done:
    case PumpEnd::Expired: return doneCode;
    case PumpEnd::Stopped: return doneCode;
    case PumpEnd::Silent:
        std::cerr << "velk-cli: no answer from the board while waiting for " << waitingFor << "\n";
        return kExitNoAnswer;
    case PumpEnd::Lost:
        std::cerr << "velk-cli: the link to the board was lost while waiting for " << waitingFor << "\n";
        return kExitNoAnswer;
    }
    return kExitNoAnswer;
}

// "$ACR" and its "$ADR" answer, as the window's Read button and its polling.
std::optional<ParameterLine> ReadParameters(BoardSession& session, const StopSignals& signals, PumpEnd& end)
{
    std::optional<ParameterLine> reply;
    const int id = session.AddParameterObserver([&](const ParameterLine& p) { reply = p; });
    session.RequestParameters();
    end = Pump(session, signals, [&] { return reply.has_value(); }, Clock::now() + kLineDeadline);
    session.RemoveObserver(id);
    if (end == PumpEnd::Expired) end = PumpEnd::Silent;
    return reply;
}

int StoppedBeforeDone(BoardSession& session, const StopSignals& signals)
{
    session.Stop();
    std::cerr << "velk-cli: stopped by " << signals.Name() << " before the command was done\n";
    return kExitFailure;
}

// --calibration's file, fitted; nullopt after saying why.
std::optional<Calibration> LoadFitted(const std::string& file)
{
    std::string reason;
    auto cal = LoadCalibration(file, &reason);
    if (!cal) std::cerr << "velk-cli: " << reason << "\n";
    else if (!cal->fit) {
        std::cerr << "velk-cli: " << file << ": not fitted yet (velk-cli calibrate fit --file " << file << ")\n";
        cal.reset();
    }
    return cal;
}

// The board cannot report its LED level or offset mode: the session sets
// them (to the calibration's, for a calibrated stream) and reads CAP and
// INT, so that it knows all it measures under. The readings after the
// "$ADR" answer were taken under the new settings.
int SetConditions(BoardSession& session, const StopSignals& signals, int ledLevel, bool offsetMode)
{
    session.SetLedLevel(ledLevel);
    session.SetOffsetMode(offsetMode);
    PumpEnd end{};
    const auto p = ReadParameters(session, signals, end);
    if (end == PumpEnd::Stopped) return StoppedBeforeDone(session, signals);
    if (!p) return Finish(session, end, kExitNoAnswer, "the answer to \"$ACR\"");
    return kExitOk;
}

// Adds the calibrated fields to each reading; says once why readings are
// not calibrated.
class Calibrator {
public:
    Calibrator(const Calibration& calibration, const BoardSession& session)
        : calibration_(calibration), session_(session)
    {
    }
    ReadingRecord operator()(ReadingRecord r)
    {
        const auto whyNot = WhyNotCalibrated(calibration_, session_.Conditions());
        if (whyNot && !told_) {
            std::cerr << "velk-cli: readings not calibrated: " << *whyNot << "\n";
            told_ = true;
        }
        r.calibration = CalibrateReading(calibration_, r, whyNot);
        return r;
    }

private:
    const Calibration& calibration_;
    const BoardSession& session_;
    bool told_ = false;
};

// The board as records name it: the port as given, else its COMn, else its device.
std::string BoardName(const Options& o, const BoardSession& session)
{
    if (!o.port.empty()) return o.port;
    const PortMap map = ProfilePortMap();
    for (int port = kFirstPort; port <= kLastPort; ++port)
        if (map.DevicePath(port) == session.DevicePath()) return PortName(port);
    return session.DevicePath();
}

int Ports(const Options& o)
{
    const PortMap map = ProfilePortMap();
#ifdef _WIN32
    Rows rows{{"port", "device", "state"}, {}};
    for (const PortStatus& s : ListPorts(map)) {
        rows.rows.push_back({PortName(s.port), s.devicePath, std::string(ToString(s.presence))});
        if (o.verbose && !s.detail.empty()) std::cerr << PortName(s.port) << ": " << s.detail << "\n";
    }
#else
    // The same device list as the window's marks: stable names and USB
    // identity beside each mapped port, then the devices no COMn reaches.
    const std::vector<SerialDevice> devices = EnumerateSerialDevices();
    Rows rows{{"port", "device", "state", "stable_name", "usb"}, {}};
    for (const PortStatus& s : ListPorts(map)) {
        const SerialDevice* device = FindDevice(devices, s.devicePath);
        rows.rows.push_back({PortName(s.port), s.devicePath, std::string(ToString(s.presence)),
                             device != nullptr ? device->PreferredPath() : "", device != nullptr ? device->UsbText() : ""});
        if (o.verbose && !s.detail.empty()) std::cerr << PortName(s.port) << ": " << s.detail << "\n";
    }
    for (const SerialDevice* device : UnmappedDevices(map, devices)) {
        rows.rows.push_back({"", device->devicePath,
                             device->accessDenied ? std::string(ToString(PortPresence::NoPermission)) : "unmapped",
                             device->PreferredPath(), device->UsbText()});
        if (device->accessDenied) std::cerr << device->devicePath << ": " << AccessAdvice(*device) << "\n";
    }
#endif
    return PrintRows(o.format, stdout, rows) ? kExitOk : kExitFailure;
}

int Detect(const Options& o, const StopSignals& signals)
{
    struct Found {
        int port;
        std::string path;
    };
    std::vector<Found> found;
    if (!o.all) {
        // Detection, whatever port the window remembers; with --port, that port.
        BoardSession session;
        TraceTo(session, o.verbose);
        const int code = o.port.empty() ? FindBoard(ProfilePortMap(), session, signals) : ConnectBoard(o, session, signals);
        if (code != kExitOk) return code;
        found.push_back({0, session.DevicePath()});
        session.Stop();
        const PortMap map = ProfilePortMap();
        for (int port = kFirstPort; port <= kLastPort; ++port)
            if (map.DevicePath(port) == found[0].path) {
                found[0].port = port;
                break;
            }
    } else {
        // Every port at once: a silent port costs its line deadline only once.
        const bool progress = ::isatty(STDERR_FILENO);
        int total = 0;
        for (const FoundBoard& b : DetectAllBoards(ProfilePortMap(), [&](int done, int all) {
                 total = all;
                 if (progress && done == 0) std::fprintf(stderr, "velk-cli: asking %d ports at once...", all);
             }))
            found.push_back({b.port, b.devicePath});
        if (progress) std::fputs("\r\033[K", stderr);
        if (found.empty()) {
            std::cerr << "velk-cli: no board found on " << total << " ports\n";
            return kExitNoAnswer;
        }
    }
    Rows rows{{"port", "device"}, {}};
    for (const Found& f : found) rows.rows.push_back({f.port > 0 ? PortName(f.port) : std::string(), f.path});
    return PrintRows(o.format, stdout, rows) ? kExitOk : kExitFailure;
}

int Stream(const Options& o, const StopSignals& signals)
{
    std::optional<Calibration> calibration;
    if (!o.calibration.empty() && !(calibration = LoadFitted(o.calibration))) return kExitFailure;
    std::FILE* out = stdout;
    bool withHeader = true;
    if (!o.output.empty()) {
        // CSV lines are appended only under their own header. With --all the
        // columns wait on how many boards answer: not checked.
        std::string header;
        if ((o.format == Format::Csv || o.format == Format::Auto) && !o.all)
            header = CsvHeader(calibration.has_value(), o.ports.size() > 1);
        std::string reason;
        out = OpenRecordFile(o.output, RecordFileMode::Append, &withHeader, &reason, header);
        if (out == nullptr) {
            std::cerr << "velk-cli: cannot open " << o.output << ": " << reason << "\n";
            return kExitFailure;
        }
    }
    struct CloseFile {
        std::FILE* f;
        ~CloseFile()
        {
            if (f != stdout) std::fclose(f);
        }
    } closeFile{out};
    if (o.ports.size() > 1 || o.all || o.reconnect || !o.mqtt.empty() || !o.influx.empty())
        return StreamSeveral(o, signals, out, withHeader);

    BoardSession session;
    TraceTo(session, o.verbose);
    const int code = ConnectBoard(o, session, signals);
    if (code != kExitOk) return code;

    if (calibration) {
        const int set = SetConditions(session, signals, calibration->conditions->ledLevel,
                                      calibration->conditions->offsetMode);
        if (set != kExitOk) return set;
    }
    const auto writer = MakeRecordWriter(o.format, out, withHeader, calibration.has_value(), false, BoardName(o, session));
    long written = 0;
    bool writeFailed = false;
    std::optional<Calibrator> calibrate;
    if (calibration) calibrate.emplace(*calibration, session);
    session.AddReadingObserver([&](const ReadingRecord& r) {
        if (writeFailed) return;
        if (calibrate ? writer->Write((*calibrate)(r)) : writer->Write(r)) ++written;
        else writeFailed = true;
    });
    std::optional<Clock::time_point> deadline;
    if (o.duration)
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*o.duration));
    const PumpEnd end = Pump(
        session, signals, [&] { return writeFailed || (o.count && written >= *o.count); }, deadline);
    if (writeFailed) {
        session.Stop();
        // A reader that went away (a pipe into head, say) has what it wanted:
        // no message, but not every record was written.
        if (writer->error() == EPIPE) return kExitFailure;
        std::cerr << "velk-cli: cannot write " << (o.output.empty() ? "the records" : o.output) << ": "
                  << writer->ErrorText() << "\n";
        return kExitFailure;
    }
    if (end == PumpEnd::Stopped && o.verbose) std::cerr << "velk-cli: stopped by " << signals.Name() << "\n";
    return Finish(session, end, kExitOk, "a reading");
}

int Measure(const Options& o, const StopSignals& signals)
{
    std::optional<Calibration> calibration;
    if (!o.calibration.empty() && !(calibration = LoadFitted(o.calibration))) return kExitFailure;
    if (o.ports.size() > 1 || o.all) return MeasureSeveral(o, signals);
    BoardSession session;
    TraceTo(session, o.verbose);
    const int code = ConnectBoard(o, session, signals);
    if (code != kExitOk) return code;
    if (calibration) {
        const int set = SetConditions(session, signals, calibration->conditions->ledLevel,
                                      calibration->conditions->offsetMode);
        if (set != kExitOk) return set;
    }

    MeasureSeries series;
    const bool progress = ::isatty(STDERR_FILENO);
    std::optional<Calibrator> calibrate;
    if (calibration) calibrate.emplace(*calibration, session);
    session.AddReadingObserver([&](const ReadingRecord& r) {
        series.Add(calibrate ? (*calibrate)(r) : r);
        if (progress) std::fprintf(stderr, "\r\033[Kvelk-cli: %ld of %ld readings", series.Readings(), o.samples);
    });
    const PumpEnd end = Pump(session, signals, [&] { return series.Readings() >= o.samples; });
    if (progress) std::fputs("\r\033[K", stderr);
    const int result = Finish(session, end, kExitOk, "a reading");
    if (end != PumpEnd::Done && end != PumpEnd::Stopped) return result;
    if (series.Readings() == 0) return end == PumpEnd::Stopped ? kExitFailure : result;
    // Stopped before its samples were in: the statistics of those it has,
    // and the status of a command that was not done.
    const int status = end == PumpEnd::Stopped ? kExitFailure : result;
    if (end == PumpEnd::Stopped)
        std::cerr << "velk-cli: stopped by " << signals.Name() << " after " << series.Readings() << " of "
                  << o.samples << " readings\n";
    Rows rows{MeasureSeries::Columns(false), {}};
    series.AppendRows(rows, calibration.has_value());
    return PrintRows(o.format, stdout, rows) ? status : kExitFailure;
}

Rows ParameterRows(const RegisterValues& cap, const RegisterValues& integration,
                   const std::optional<OffsetValues>& offset)
{
    Rows rows{{"register", "red", "green", "blue", "clear"}, {}};
    auto row = [&](const char* name, const auto& v) {
        rows.rows.push_back({std::string(name), static_cast<long long>(v[0]), static_cast<long long>(v[1]),
                             static_cast<long long>(v[2]), static_cast<long long>(v[3])});
    };
    row("CAP", cap);
    row("INT", integration);
    if (offset) row("OFFSET", *offset);
    return rows;
}


int Params(const Options& o, const StopSignals& signals)
{
    BoardSession session;
    TraceTo(session, o.verbose);
    if (const int code = ConnectBoard(o, session, signals); code != kExitOk) return code;
    PumpEnd end{};
    const auto p = ReadParameters(session, signals, end);
    if (end == PumpEnd::Stopped) return StoppedBeforeDone(session, signals);
    const int code = Finish(session, end, kExitOk, "the answer to \"$ACR\"");
    if (!p) return code;
    return PrintRows(o.format, stdout, ParameterRows(p->cap, p->integration, p->offset)) ? code : kExitFailure;
}

// set, led, offset, reset and balance: connect, the frames of the window's
// button, stop.
int BoardCommand(const Options& o, const StopSignals& signals)
{
    BoardSession session;
    TraceTo(session, o.verbose);
    if (const int code = ConnectBoard(o, session, signals); code != kExitOk) return code;

    switch (o.command) {
    case Command::Led: session.SetLedLevel(o.ledLevel); break;
    case Command::Offset: session.SetOffsetMode(o.offsetOn); break;
    case Command::Reset: session.ResetSensor(); break;
    case Command::Set: {
        GainSettings gains;
        if (!o.cap || !o.integration) {
            PumpEnd end{};
            const auto p = ReadParameters(session, signals, end);
            if (end == PumpEnd::Stopped) return StoppedBeforeDone(session, signals);
            if (!p) return Finish(session, end, kExitNoAnswer, "the answer to \"$ACR\"");
            gains = {p->cap, p->integration};
        }
        if (o.cap) gains.cap = *o.cap;
        if (o.integration) gains.integration = *o.integration;
        session.WriteParameters(gains);
        break;
    }
    case Command::Balance: {
        PumpEnd end{};
        const auto p = ReadParameters(session, signals, end);
        if (end == PumpEnd::Stopped) return StoppedBeforeDone(session, signals);
        if (!p) return Finish(session, end, kExitNoAnswer, "the answer to \"$ACR\"");
        // The reading after the answer: the levels the INT values now give.
        std::optional<ReadingRecord> reading;
        const int id = session.AddReadingObserver([&](const ReadingRecord& r) { reading = r; });
        end = Pump(session, signals, [&] { return reading.has_value(); });
        session.RemoveObserver(id);
        if (end == PumpEnd::Stopped) return StoppedBeforeDone(session, signals);
        if (!reading) return Finish(session, end, kExitNoAnswer, "a reading");
        const GainSettings written = session.BalanceWhite(reading->Shown(), {p->cap, p->integration});
        session.Stop();
        return PrintRows(o.format, stdout, ParameterRows(written.cap, written.integration, std::nullopt))
                   ? kExitOk
                   : kExitFailure;
    }
    default: break;
    }
    session.Stop();
    return kExitOk;
}

// calibrate add: N readings of the reference under the sensor, averaged (raw
// levels, blue before its gain), under the LED level and offset mode this
// run sets; none of them saturated.
int CalibrateAdd(const Options& o, const StopSignals& signals)
{
    Calibration cal;
    std::string reason;
    std::error_code ec;
    if (std::filesystem::exists(o.calibration, ec)) {
        auto loaded = LoadCalibration(o.calibration, &reason);
        if (!loaded) {
            std::cerr << "velk-cli: " << reason << "\n";
            return kExitFailure;
        }
        cal = std::move(*loaded);
    }
    int ledLevel = 0;
    bool offsetMode = o.calibrationOffset.value_or(false);
    if (cal.conditions) {
        ledLevel = cal.conditions->ledLevel;
        offsetMode = cal.conditions->offsetMode;
        if ((o.calibrationLed && *o.calibrationLed != ledLevel) ||
            (o.calibrationOffset && *o.calibrationOffset != offsetMode)) {
            std::cerr << "velk-cli: " << o.calibration << ": its references were read at LED level " << ledLevel
                      << " with offset mode " << (offsetMode ? "on" : "off")
                      << "; a reference under other settings would not fit with them\n";
            return kExitUsage;
        }
    } else if (!o.calibrationLed) {
        std::cerr << "velk-cli: the first reference of " << o.calibration
                  << " needs --led LEVEL (the board cannot report its LED level)\n";
        return kExitUsage;
    } else {
        ledLevel = *o.calibrationLed;
    }

    std::string name = o.name.empty() ? std::to_string(cal.references.size() + 1) : o.name;
    const std::optional<CalibrationReference> known =
        o.xyz ? SampleReference(name, {(*o.xyz)[0], (*o.xyz)[1], (*o.xyz)[2]}, &reason)
              : LightReference(name, {(*o.xy)[0], (*o.xy)[1]}, o.lux, &reason);
    if (!known) {
        std::cerr << "velk-cli: the reference " << reason << "\n";
        return kExitUsage;
    }

    BoardSession session;
    TraceTo(session, o.verbose);
    if (const int code = ConnectBoard(o, session, signals); code != kExitOk) return code;
    if (const int code = SetConditions(session, signals, ledLevel, offsetMode); code != kExitOk) return code;
    const auto conditions = session.Conditions().Complete();
    if (!conditions) {
        session.Stop();
        std::cerr << "velk-cli: " << o.calibration << ": the conditions of the readings are not known\n";
        return kExitFailure;
    }

    ReferenceReadings readings(static_cast<int>(std::min<long>(o.samples, std::numeric_limits<int>::max())), *conditions);
    const bool progress = ::isatty(STDERR_FILENO);
    session.AddReadingObserver([&](const ReadingRecord& r) {
        readings.Add(r, session.Conditions());
        if (progress && !readings.Refused())
            std::fprintf(stderr, "\r\033[Kvelk-cli: %d of %ld readings", readings.Count(), o.samples);
    });
    const PumpEnd end = Pump(session, signals, [&] { return readings.Done(); });
    if (progress) std::fputs("\r\033[K", stderr);
    if (end == PumpEnd::Stopped) return StoppedBeforeDone(session, signals);
    const int result = Finish(session, end, kExitOk, "a reading");
    if (result != kExitOk) return result;
    if (readings.Refused()) {
        std::cerr << "velk-cli: not a reference: " << *readings.Refused()
                  << (readings.Saturated() ? " (lower the LED level, CAP or INT)" : "") << "\n";
        return kExitFailure;
    }
    const CalibrationReference ref = readings.Read(*known);
    if (!AddReference(cal, ref, *conditions, &reason)) {
        std::cerr << "velk-cli: " << o.calibration << ": " << reason << "\n";
        return kExitFailure;
    }
    if (!SaveCalibration(cal, o.calibration, &reason)) {
        std::cerr << "velk-cli: " << reason << "\n";
        return kExitFailure;
    }
    Rows rows{{"reference", "X", "Y", "Z", "red", "green", "blue", "clear", "samples"}, {}};
    rows.rows.push_back({ref.name, ref.known.X, ref.known.Y, ref.known.Z, ref.mean[0], ref.mean[1], ref.mean[2],
                         ref.mean[3], static_cast<long long>(ref.samples)});
    return PrintRows(o.format, stdout, rows) ? kExitOk : kExitFailure;
}

Rows ResidualRows(const Calibration& cal)
{
    Rows rows{{"reference", "X", "Y", "Z", "red", "green", "blue", "clear", "samples", "residual_de2000"}, {}};
    for (std::size_t i = 0; i < cal.references.size(); ++i) {
        const CalibrationReference& r = cal.references[i];
        Cell residual = cal.fit ? Cell(cal.fit->residuals[i]) : Cell(std::string());
        rows.rows.push_back({r.name, r.known.X, r.known.Y, r.known.Z, r.mean[0], r.mean[1], r.mean[2], r.mean[3],
                             static_cast<long long>(r.samples), residual});
    }
    if (cal.fit) {
        rows.rows.push_back({std::string("mean"), std::string(), std::string(), std::string(), std::string(),
                             std::string(), std::string(), std::string(), std::string(), cal.fit->meanResidual});
        rows.rows.push_back({std::string("maximum"), std::string(), std::string(), std::string(), std::string(),
                             std::string(), std::string(), std::string(), std::string(), cal.fit->maxResidual});
    }
    return rows;
}

Rows MatrixRows(const CalibrationResult& fit)
{
    Rows rows{{"output", "red", "green", "blue", "clear"}, {}};
    const char* names[] = {"X", "Y", "Z"};
    for (int r = 0; r < 3; ++r)
        rows.rows.push_back({std::string(names[r]), fit.matrix.rows[r][0], fit.matrix.rows[r][1],
                             fit.matrix.rows[r][2], fit.matrix.rows[r][3]});
    return rows;
}

int CalibrateFitOrShow(const Options& o)
{
    std::string reason;
    auto cal = LoadCalibration(o.calibration, &reason);
    if (!cal) {
        std::cerr << "velk-cli: " << reason << "\n";
        return kExitFailure;
    }
    if (o.command == Command::CalibrateFit) {
        const CalibrationFit fit = Fit(*cal);
        if (!fit.ok) {
            std::cerr << "velk-cli: " << o.calibration << ": cannot fit: " << fit.reason << "\n";
            return kExitFailure;
        }
        if (fit.withoutClear)
            std::cerr << "velk-cli: " << cal->references.size() << " references, fewer than "
                      << kMinReferencesForClear
                      << ": fitted a 3x3 matrix from red, green and blue (the clear channel is not used)\n";
        if (!SaveCalibration(*cal, o.calibration, &reason)) {
            std::cerr << "velk-cli: " << reason << "\n";
            return kExitFailure;
        }
        return PrintRows(o.format, stdout, ResidualRows(*cal)) ? kExitOk : kExitFailure;
    }
    if (cal->conditions) {
        const MeasuringConditions& c = *cal->conditions;
        std::fprintf(stdout, "# conditions: CAP %u,%u,%u,%u INT %u,%u,%u,%u LED %d offset mode %s; white %g,%g,%g\n",
                     c.gains.cap[0], c.gains.cap[1], c.gains.cap[2], c.gains.cap[3], c.gains.integration[0],
                     c.gains.integration[1], c.gains.integration[2], c.gains.integration[3], c.ledLevel,
                     c.offsetMode ? "on" : "off", cal->white.X, cal->white.Y, cal->white.Z);
    }
    if (!PrintRows(o.format, stdout, ResidualRows(*cal))) return kExitFailure;
    if (!cal->fit) {
        std::fputs("# not fitted\n", stdout);
        return kExitOk;
    }
    std::fputs("\n", stdout);
    return PrintRows(o.format, stdout, MatrixRows(*cal->fit)) ? kExitOk : kExitFailure;
}

}  // namespace

int RunCommand(const Options& o, const StopSignals& signals)
{
    switch (o.command) {
    case Command::Ports: return Ports(o);
    case Command::Detect: return Detect(o, signals);
    case Command::Stream: return Stream(o, signals);
    case Command::Measure: return Measure(o, signals);
    case Command::Params: return Params(o, signals);
    case Command::Set:
    case Command::Led:
    case Command::Offset:
    case Command::Reset:
    case Command::Balance: return BoardCommand(o, signals);
    case Command::CalibrateAdd: return CalibrateAdd(o, signals);
    case Command::CalibrateFit:
    case Command::CalibrateShow: return CalibrateFitOrShow(o);
    }
    return kExitUsage;
}

}  // namespace velk::cli
