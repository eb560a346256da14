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
#include "sensor/calibrated_average.h"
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
    // Stop always runs first. Expired and Stopped both return the caller's code, so a --duration
    // that ran out or a stop signal counts as a normal end. Only Silent and Lost become no-answer.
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
    // Reached only for a value outside the enumerators listed above.
    return kExitNoAnswer;
}

// "$ACR" and its "$ADR" answer, as the window's Read button and its polling.
std::optional<ParameterLine> ReadParameters(BoardSession& session, const StopSignals& signals, PumpEnd& end)
{
    std::optional<ParameterLine> reply;
    const int id = session.AddParameterObserver([&](const ParameterLine& p) { reply = p; });
    session.RequestParameters();
    // Waits for the first reply, or until one line deadline from now has passed.
    end = Pump(session, signals, [&] { return reply.has_value(); }, Clock::now() + kLineDeadline);
    // The observer captures the local reply by reference, so it must be removed before this
    // function returns.
    session.RemoveObserver(id);
    // Remapped so that a missing answer reaches Finish as no-answer, not as the success that
    // Finish gives Expired.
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
    // An unfitted file is refused because calibrated readings need a fit. The optional is reset so
    // that the caller sees nullopt.
    auto cal = LoadCalibration(file, &reason);
    if (!cal) std::cerr << "velk-cli: " << reason << "\n";
    else if (!cal->fit) {
        std::cerr << "velk-cli: " << file << ": not fitted yet (velk-cli calibrate fit --file " << file << ")\n";
        cal.reset();
    }
    return cal;
}

// The board cannot report its LED level or offset mode: the session sets
// them (to the calibration's, for a calibrated stream, and its CAP and INT
// too) and reads CAP and INT, so that it knows all it measures under. The
// readings after the "$ADR" answer were taken under the new settings.
int SetConditions(BoardSession& session, const StopSignals& signals, int ledLevel, bool offsetMode,
                  const std::optional<GainSettings>& gains = std::nullopt)
{
    // LED level and offset mode are always sent. CAP and INT are written only when gains are
    // given, which means only for a calibrated stream.
    session.SetLedLevel(ledLevel);
    session.SetOffsetMode(offsetMode);
    if (gains) session.WriteParameters(*gains);
    PumpEnd end{};
    // A stop signal during the round trip exits with failure. No answer at all exits with
    // no-answer after Finish.
    const auto p = ReadParameters(session, signals, end);
    if (end == PumpEnd::Stopped) return StoppedBeforeDone(session, signals);
    if (!p) return Finish(session, end, kExitNoAnswer, "the answer to \"$ACR\"");
    return kExitOk;
}

// All the conditions a calibration was made under, set on the board.
int SetConditions(BoardSession& session, const StopSignals& signals, const MeasuringConditions& c)
{
    return SetConditions(session, signals, c.ledLevel, c.offsetMode, c.gains);
}

// --keep-conditions: the board left as it is. CAP and INT are read and must
// be the calibration's; the LED level and offset mode, which the board cannot
// report, are taken to be the calibration's, as the user vouches. Exit
// status 2 (the user's choice cannot be kept) with the reason otherwise.
int CheckKeptConditions(BoardSession& session, const StopSignals& signals, const Calibration& calibration)
{
    // The calibration must carry its conditions, because they are dereferenced here without a
    // check.
    const MeasuringConditions& c = *calibration.conditions;
    PumpEnd end{};
    const auto p = ReadParameters(session, signals, end);
    if (end == PumpEnd::Stopped) return StoppedBeforeDone(session, signals);
    if (!p) return Finish(session, end, kExitNoAnswer, "the answer to \"$ACR\"");
    const auto text = [](const RegisterValues& v) {
        return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
               std::to_string(v[3]);
    };
    std::string differ;
    // CAP and INT are each compared as a whole set of four channels. Every mismatch is described,
    // and the descriptions are joined with "; ". For example: "CAP is 1,1,1,1, the calibration's
    // 2,2,2,2".
    if (p->cap != c.gains.cap) differ += "CAP is " + text(p->cap) + ", the calibration's " + text(c.gains.cap);
    if (p->integration != c.gains.integration)
        differ += (differ.empty() ? "" : "; ") + std::string("INT is ") + text(p->integration) +
                  ", the calibration's " + text(c.gains.integration);
    if (!differ.empty()) {
        session.Stop();
        std::cerr << "velk-cli: --keep-conditions: the board's " << differ
                  << ": readings could not be calibrated (without --keep-conditions they are set)\n";
        // Exits with kExitUsage after stopping the board.
        return kExitUsage;
    }
    std::cerr << "velk-cli: --keep-conditions: taking the LED level to be " << c.ledLevel << " and the offset mode "
              << (c.offsetMode ? "on" : "off") << ", the calibration's, which the board cannot report\n";
    return kExitOk;
}

// Adds the calibrated fields to each reading; says once why readings are
// not calibrated. `vouched`: the LED level and offset mode to take where the
// session does not know them (--keep-conditions).
class Calibrator {
public:
    Calibrator(const Calibration& calibration, const BoardSession& session, bool vouched = false)
        : calibration_(calibration), session_(session), vouched_(vouched)
    {
    }
    ReadingRecord operator()(ReadingRecord r)
    {
        // Only conditions the session does not know are filled from the calibration, and only when
        // vouched. Values the session does know are kept, even if they differ from the
        // calibration's.
        KnownConditions known = session_.Conditions();
        if (vouched_) {
            if (!known.ledLevel) known.ledLevel = calibration_.conditions->ledLevel;
            if (!known.offsetMode) known.offsetMode = calibration_.conditions->offsetMode;
        }
        const auto whyNot = WhyNotCalibrated(calibration_, known);
        // told_ limits the message to one per Calibrator. Every reading still goes through
        // CalibrateReading with the reason, so each record can carry why it was not calibrated.
        if (whyNot && !told_) {
            std::cerr << "velk-cli: readings not calibrated: " << *whyNot << "\n";
            told_ = true;
        }
        r.calibration = CalibrateReading(calibration_, r, whyNot);
        return r;
    }

private:
    // Both the calibration and the session are held by reference, so they must outlive the
    // Calibrator.
    const Calibration& calibration_;
    const BoardSession& session_;
    bool vouched_;
    bool told_ = false;
};

// The board as records name it: the port as given, else its COMn, else its device.
std::string BoardName(const Options& o, const BoardSession& session)
{
    if (!o.port.empty()) return o.port;
    const PortMap map = ProfilePortMap();
    // Scans COM1 to COM255 for the first port whose mapped device is the session's device. If none
    // matches, the device path itself names the board.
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
    // Lists devices that no COMn mapping reaches. A device whose access was denied shows the
    // no-permission state, and advice is printed on standard error.
    for (const SerialDevice* device : UnmappedDevices(map, devices)) {
        rows.rows.push_back({"", device->devicePath,
                             device->accessDenied ? std::string(ToString(PortPresence::NoPermission)) : "unmapped",
                             device->PreferredPath(), device->UsbText()});
        if (device->accessDenied) std::cerr << device->devicePath << ": " << AccessAdvice(*device) << "\n";
    }
#endif
    // A failure to print the table is the only failure of this command.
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
        // Without --port this always runs detection and ignores the remembered port. With --port,
        // only that port is connected.
        const int code = o.port.empty() ? FindBoard(ProfilePortMap(), session, signals) : ConnectBoard(o, session, signals);
        if (code != kExitOk) return code;
        // Port 0 is a placeholder, resolved below through the map. It stays 0 if no COMn maps to
        // the path, and it then prints as an empty cell.
        found.push_back({0, session.DevicePath()});
        // Stopped at once, because detection needs only the device path.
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
        // Only the first callback (done == 0) prints anything. total keeps the last port count it
        // was given, for the message when no board is found.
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
    // The assignment inside the condition loads the calibration. A file that cannot be loaded, or
    // is not fitted, ends the command with kExitCalibration.
    if (!o.calibration.empty() && !(calibration = LoadFitted(o.calibration))) return kExitCalibration;
    std::FILE* out = stdout;
    bool withHeader = true;
    if (!o.output.empty()) {
        // CSV lines are appended only under their own header. With --all the
        // columns wait on how many boards answer: not checked.
        std::string header;
        // The header, which is checked against an existing file, is built only for CSV or auto
        // format without --all. Its columns depend on calibration, more than one port, and
        // averaging.
        if ((o.format == Format::Csv || o.format == Format::Auto) && !o.all)
            header = CsvHeader(calibration.has_value(), o.ports.size() > 1, o.average.has_value());
        std::string reason;
        out = OpenRecordFile(o.output, RecordFileMode::Append, &withHeader, &reason, header);
        if (out == nullptr) {
            std::cerr << "velk-cli: cannot open " << o.output << ": " << reason << "\n";
            return kExitFailure;
        }
    }
    // Closes the output file on every return path below, but never closes stdout.
    struct CloseFile {
        std::FILE* f;
        ~CloseFile()
        {
            if (f != stdout) std::fclose(f);
        }
    } closeFile{out};
    // More than one port, --all, --reconnect, MQTT or InfluxDB all go to StreamSeveral, which
    // receives the output already opened and its header flag.
    if (o.ports.size() > 1 || o.all || o.reconnect || !o.mqtt.empty() || !o.influx.empty())
        return StreamSeveral(o, signals, out, withHeader);

    BoardSession session;
    TraceTo(session, o.verbose);
    const int code = ConnectBoard(o, session, signals);
    if (code != kExitOk) return code;

    if (calibration) {
        // With --keep-conditions the board's registers are checked against the calibration.
        // Otherwise all of the calibration's conditions are set on the board.
        const int set = o.keepConditions ? CheckKeptConditions(session, signals, *calibration)
                                         : SetConditions(session, signals, *calibration->conditions);
        if (set != kExitOk) return set;
    }
    const auto writer = MakeRecordWriter(o.format, out, withHeader, calibration.has_value(), false,
                                         BoardName(o, session), o.average.has_value());
    long written = 0;
    bool writeFailed = false;
    std::optional<Calibrator> calibrate;
    if (calibration) calibrate.emplace(*calibration, session, o.keepConditions);
    // --average: one record for every N calibrated readings; a reading that
    // cannot be calibrated goes out alone, as it is, and starts the next
    // average afresh.
    std::optional<CalibratedAverage> average;
    if (o.average) average.emplace(*o.average);
    // Only successful writes are counted. A failure sets writeFailed, which both the observer and
    // Pump's done() watch.
    const auto write = [&](const ReadingRecord& r) {
        if (writer->Write(r)) ++written;
        else writeFailed = true;
    };
    session.AddReadingObserver([&](const ReadingRecord& r) {
        // After a write failure, incoming readings are ignored until Pump returns.
        if (writeFailed) return;
        if (!calibrate) return write(r);
        ReadingRecord calibrated = (*calibrate)(r);
        if (!average) return write(calibrated);
        average->Add(calibrated);
        // A reading that cannot be calibrated has its spread emptied before it goes out alone.
        if (!calibrated.calibration->calibrated) {
            calibrated.calibration->spread = CalibratedSpread{};
            return write(calibrated);
        }
        // With --average 10, the tenth calibrated reading completes the set. One mean record is
        // written, and Clear starts the next set of ten.
        if (!average->Full()) return;
        write(*average->Mean(*calibration));
        average->Clear();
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
    // The done code is kExitOk, so a stream ended by --count, --duration or a stop signal
    // succeeds.
    return Finish(session, end, kExitOk, "a reading");
}

int Measure(const Options& o, const StopSignals& signals)
{
    std::optional<Calibration> calibration;
    if (!o.calibration.empty() && !(calibration = LoadFitted(o.calibration))) return kExitCalibration;
    // Several ports or --all go to MeasureSeveral. A calibration file, if given, has already been
    // loaded and checked by then.
    if (o.ports.size() > 1 || o.all) return MeasureSeveral(o, signals);
    BoardSession session;
    TraceTo(session, o.verbose);
    const int code = ConnectBoard(o, session, signals);
    if (code != kExitOk) return code;
    if (calibration) {
        const int set = SetConditions(session, signals, *calibration->conditions);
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
    // There is no deadline here. Only enough samples, silence, a stop signal or a lost link ends
    // the wait.
    const PumpEnd end = Pump(session, signals, [&] { return series.Readings() >= o.samples; });
    if (progress) std::fputs("\r\033[K", stderr);
    const int result = Finish(session, end, kExitOk, "a reading");
    // Silence or a lost link returns Finish's no-answer status, and no table is printed.
    if (end != PumpEnd::Done && end != PumpEnd::Stopped) return result;
    // A stop signal before any reading has arrived exits with failure, and no table is printed.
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
    // Each row is the register's name followed by its four channel values. The OFFSET row appears
    // only when offset values were read.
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
    // A stop signal exits with failure. Otherwise Finish's status stands, and the table is printed
    // only if an answer came.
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
        // Set with only CAP or only INT first reads the current registers, so the one not given is
        // kept. For example, --cap alone leaves the board's INT unchanged.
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
        // There is no deadline here. The first reading after the $ADR answer is the one taken
        // under the current INT values.
        end = Pump(session, signals, [&] { return reading.has_value(); });
        session.RemoveObserver(id);
        if (end == PumpEnd::Stopped) return StoppedBeforeDone(session, signals);
        if (!reading) return Finish(session, end, kExitNoAnswer, "a reading");
        // BalanceWhite receives the reading's shown levels and the current registers, and it
        // returns the gains it wrote. Those gains are printed as the table.
        const GainSettings written = session.BalanceWhite(reading->Shown(), {p->cap, p->integration});
        session.Stop();
        return PrintRows(o.format, stdout, ParameterRows(written.cap, written.integration, std::nullopt))
                   ? kExitOk
                   : kExitFailure;
    }
    // Led, Offset and Reset need no reply. They fall through to Stop and kExitOk.
    default: break;
    }
    session.Stop();
    return kExitOk;
}

// A reference as fit and show list it: its known colour (a light's x, y and
// lux too), its readings' mean and spread, and its figures once fitted.
Record ReferenceRecord(const CalibrationReference& ref, std::optional<std::pair<double, std::optional<double>>> figures)
{
    // Fields appear in a fixed order: name, known XYZ, a light's x, y and lux, the four channel
    // means, the sample count and the four standard deviations. Fit figures and doubt follow when
    // present.
    Record r{"reference", {{"name", ref.name}, {"X", ref.known.X}, {"Y", ref.known.Y}, {"Z", ref.known.Z}}};
    if (ref.sourceXy)
        r.fields.insert(r.fields.end(), {{"x", ref.sourceXy->x}, {"y", ref.sourceXy->y}, {"lux", ref.sourceLux}});
    const char* channels[] = {"red", "green", "blue", "clear"};
    for (std::size_t i = 0; i < 4; ++i) r.fields.emplace_back(channels[i], ref.mean[i]);
    r.fields.emplace_back("samples", static_cast<long long>(ref.samples));
    for (std::size_t i = 0; i < 4; ++i)
        r.fields.emplace_back(std::string("sd_") + channels[i], ref.spread ? Cell((*ref.spread)[i]) : Cell(std::string()));
    if (figures) {
        r.fields.emplace_back("residual_de2000", figures->first);
        r.fields.emplace_back("loo_de2000", figures->second ? Cell(*figures->second) : Cell(std::string()));
    }
    // The doubt field is added only when ReferenceDoubt gives a reason.
    if (const auto doubt = ReferenceDoubt(ref)) r.fields.emplace_back("doubt", *doubt);
    return r;
}

// calibrate add: N readings of the reference under the sensor, averaged (raw
// levels, blue before its gain), under the LED level and offset mode this
// run sets; none of them saturated.
int CalibrateAdd(const Options& o, const StopSignals& signals)
{
    Calibration cal;
    std::string reason;
    std::error_code ec;
    // A missing file starts as an empty calibration. A file that exists but cannot be loaded ends
    // the command with kExitCalibration.
    if (std::filesystem::exists(o.calibration, ec)) {
        auto loaded = LoadCalibration(o.calibration, &reason);
        if (!loaded) {
            std::cerr << "velk-cli: " << reason << "\n";
            return kExitCalibration;
        }
        cal = std::move(*loaded);
    }
    int ledLevel = 0;
    // For an existing file, its conditions win, and a --led or --offset that differs is a usage
    // error. For the first reference, --led is required, and the offset mode defaults to off.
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

    // Without --name, the reference is numbered one past the existing references: "3" for a file
    // that has two.
    std::string name = o.name.empty() ? std::to_string(cal.references.size() + 1) : o.name;
    // --xyz describes a sample with a known colour. Otherwise the reference is a light given by
    // its xy chromaticity and --lux.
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
    // Complete() requires every condition to be known. After SetConditions, this should include
    // the LED level and offset mode that the session itself sent.
    const auto conditions = session.Conditions().Complete();
    if (!conditions) {
        session.Stop();
        std::cerr << "velk-cli: " << o.calibration << ": the conditions of the readings are not known\n";
        return kExitFailure;
    }

    // The sample count is clamped to the int range that ReferenceReadings takes.
    ReferenceReadings readings(static_cast<int>(std::min<long>(o.samples, std::numeric_limits<int>::max())), *conditions);
    const bool progress = ::isatty(STDERR_FILENO);
    session.AddReadingObserver([&](const ReadingRecord& r) {
        readings.Add(r, session.Conditions());
        // Progress stops being updated once the readings have been refused.
        if (progress && !readings.Refused())
            std::fprintf(stderr, "\r\033[Kvelk-cli: %d of %ld readings", readings.Count(), o.samples);
    });
    const PumpEnd end = Pump(session, signals, [&] { return readings.Done(); });
    if (progress) std::fputs("\r\033[K", stderr);
    if (end == PumpEnd::Stopped) return StoppedBeforeDone(session, signals);
    const int result = Finish(session, end, kExitOk, "a reading");
    if (result != kExitOk) return result;
    // A refused set is reported only after the board has been stopped. The advice is added when
    // saturation caused the refusal.
    if (readings.Refused()) {
        std::cerr << "velk-cli: not a reference: " << *readings.Refused()
                  << (readings.Saturated() ? " (lower the LED level, CAP or INT)" : "") << "\n";
        return kExitFailure;
    }
    const CalibrationReference ref = readings.Read(*known);
    if (const auto doubt = ReferenceDoubt(ref)) std::cerr << "velk-cli: " << ref.name << ": " << *doubt << "\n";
    const bool wasFitted = cal.fit.has_value();
    // The model is captured before the reference is added, so that the message below can still
    // name it if the refit fails.
    const CalibrationModel fittedModel = wasFitted ? cal.fit->matrix.model : CalibrationModel::Linear3;
    if (!AddReference(cal, ref, *conditions, &reason)) {
        std::cerr << "velk-cli: " << o.calibration << ": " << reason << "\n";
        return kExitFailure;
    }
    // A fitted file stays fitted: refitted with the new reference, the model
    // chosen afresh.
    if (wasFitted) {
        const CalibrationFit fit = Fit(cal);
        if (fit.ok)
            std::cerr << "velk-cli: " << o.calibration << ": refitted with the new reference: " << fit.why << "\n";
        else
            std::cerr << "velk-cli: " << o.calibration << ": the fit (" << ModelName(fittedModel)
                      << ") is dropped, the references cannot be fitted now: " << fit.reason << "\n";
    }
    // The file is saved whether or not the refit succeeded. A fit that failed is dropped from the
    // saved file.
    if (!SaveCalibration(cal, o.calibration, &reason)) {
        std::cerr << "velk-cli: " << reason << "\n";
        return kExitFailure;
    }
    std::vector<Record> records{ReferenceRecord(ref, std::nullopt)};
    return PrintRecords(o.format, stdout, records) ? kExitOk : kExitFailure;
}

void AddSummary(Record& r, const char* prefix, const ErrorSummary& e)
{
    const std::string p = prefix;
    // Adds four fields named from the prefix. For "loo_de2000" they are loo_de2000_mean, _median,
    // _p90 and _max.
    r.fields.insert(r.fields.end(), {{p + "_mean", e.mean}, {p + "_median", e.median}, {p + "_p90", e.p90},
                                     {p + "_max", e.max}});
}

std::vector<Record> CalibrationRecords(const Calibration& cal)
{
    std::vector<Record> records;
    // The conditions record is written only once the file has conditions, which means after its
    // first reference.
    if (cal.conditions) {
        const MeasuringConditions& c = *cal.conditions;
        auto regs = [](const RegisterValues& v) {
            return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " +
                   std::to_string(v[3]);
        };
        records.push_back({"conditions",
                           {{"cap", regs(c.gains.cap)},
                            {"int", regs(c.gains.integration)},
                            {"led", static_cast<long long>(c.ledLevel)},
                            {"offset_mode", std::string(c.offsetMode ? "on" : "off")},
                            {"white_X", cal.white.X},
                            {"white_Y", cal.white.Y},
                            {"white_Z", cal.white.Z}}});
    }
    for (std::size_t i = 0; i < cal.references.size(); ++i) {
        std::optional<std::pair<double, std::optional<double>>> figures;
        if (cal.fit)
            figures.emplace(cal.fit->residuals[i], cal.fit->crossValidation.empty()
                                                       ? std::nullopt
                                                       : std::optional<double>(cal.fit->crossValidation[i]));
        records.push_back(ReferenceRecord(cal.references[i], figures));
    }
    // An unfitted file ends with a single fit record that says so, with no model or matrix
    // records.
    if (!cal.fit) {
        records.push_back({"fit", {{"model", std::string("not fitted")}}});
        return records;
    }
    const CalibrationResult& f = *cal.fit;
    for (const ModelFigures& m : f.models) {
        Record r{"model",
                 {{"model", std::string(ModelName(m.model))},
                  {"terms", static_cast<long long>(TermCount(m.model))},
                  {"chosen", std::string(m.model == f.matrix.model ? "yes" : "no")}}};
        // A refused model carries its reason instead of figures. Others show the leave-one-out
        // summary, when there is one, and the residual summary.
        if (!m.refused.empty()) {
            r.fields.emplace_back("refused", m.refused);
        } else {
            if (m.crossValidated) AddSummary(r, "loo_de2000", *m.crossValidated);
            AddSummary(r, "residual_de2000", m.residual);
        }
        records.push_back(std::move(r));
    }
    Record fit{"fit", {{"model", std::string(ModelName(f.matrix.model))}, {"why", f.why},
                       {"exact", std::string(f.exact ? "yes" : "no")}}};
    if (f.crossValidated) AddSummary(fit, "loo_de2000", *f.crossValidated);
    AddSummary(fit, "residual_de2000", f.residual);
    records.push_back(std::move(fit));
    const std::vector<std::string> terms = TermNames(f.matrix.model);
    const char* outputs[] = {"X", "Y", "Z"};
    // One record per output (X, Y, Z), each with one field per term of the chosen model, named by
    // TermNames.
    for (int r = 0; r < 3; ++r) {
        Record row{"matrix", {{"output", std::string(outputs[r])}}};
        for (std::size_t t = 0; t < terms.size(); ++t) row.fields.emplace_back(terms[t], f.matrix.rows[r][t]);
        records.push_back(std::move(row));
    }
    return records;
}

int CalibrateFitOrShow(const Options& o)
{
    std::string reason;
    auto cal = LoadCalibration(o.calibration, &reason);
    if (!cal) {
        std::cerr << "velk-cli: " << reason << "\n";
        return kExitCalibration;
    }
    if (o.command == Command::CalibrateFit) {
        const CalibrationFit fit = Fit(*cal, o.model);
        if (!fit.ok) {
            std::cerr << "velk-cli: " << o.calibration << ": cannot fit: " << fit.reason << "\n";
            return kExitCalibration;
        }
        // What a reader of the table alone might miss: figures that say nothing.
        if (cal->fit->exact || !cal->fit->crossValidated)
            std::cerr << "velk-cli: " << o.calibration << ": " << fit.why << "\n";
        if (!SaveCalibration(*cal, o.calibration, &reason)) {
            std::cerr << "velk-cli: " << reason << "\n";
            return kExitFailure;
        }
    }
    // show prints the file as loaded. fit prints it only after a successful save.
    return PrintRecords(o.format, stdout, CalibrationRecords(*cal)) ? kExitOk : kExitFailure;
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
    // Reached only for a command value outside those handled above.
    return kExitUsage;
}

}  // namespace velk::cli
