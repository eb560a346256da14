// SPDX-License-Identifier: MIT
#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>
#include <vector>

#include "cli/board.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "colour/statistics.h"
#include "device/port_list.h"
#include "sensor/detection.h"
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
    std::FILE* out = stdout;
    bool withHeader = true;
    if (!o.output.empty()) {
        std::string reason;
        out = OpenRecordFile(o.output, RecordFileMode::Append, &withHeader, &reason);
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

    BoardSession session;
    TraceTo(session, o.verbose);
    const int code = ConnectBoard(o, session, signals);
    if (code != kExitOk) return code;

    const auto writer = MakeRecordWriter(o.format, out, withHeader);
    long written = 0;
    bool writeFailed = false;
    session.AddReadingObserver([&](const ReadingRecord& r) {
        if (writeFailed) return;
        if (writer->Write(r)) ++written;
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
    BoardSession session;
    TraceTo(session, o.verbose);
    const int code = ConnectBoard(o, session, signals);
    if (code != kExitOk) return code;

    constexpr int kSeries = 8;
    constexpr int kHue = 5;
    std::vector<double> series[kSeries];
    const bool progress = ::isatty(STDERR_FILENO);
    session.AddReadingObserver([&](const ReadingRecord& r) {
        const double v[kSeries] = {double(r.red),   double(r.green), double(r.blue),    double(r.blueGained),
                                   double(r.clear), r.hsv.hue,       r.hsv.saturation, r.hsv.value};
        for (int i = 0; i < kSeries; ++i) series[i].push_back(v[i]);
        if (progress) std::fprintf(stderr, "\r\033[Kvelk-cli: %zu of %ld readings", series[0].size(), o.samples);
    });
    const PumpEnd end = Pump(session, signals, [&] { return static_cast<long>(series[0].size()) >= o.samples; });
    if (progress) std::fputs("\r\033[K", stderr);
    const int result = Finish(session, end, kExitOk, "a reading");
    if (end != PumpEnd::Done && end != PumpEnd::Stopped) return result;
    if (series[0].empty()) return end == PumpEnd::Stopped ? kExitFailure : result;
    // Stopped before its samples were in: the statistics of those it has,
    // and the status of a command that was not done.
    const int status = end == PumpEnd::Stopped ? kExitFailure : result;
    if (end == PumpEnd::Stopped)
        std::cerr << "velk-cli: stopped by " << signals.Name() << " after " << series[0].size() << " of "
                  << o.samples << " readings\n";

    static const char* const names[kSeries] = {"red", "green", "blue", "blue_gained", "clear", "hue", "saturation", "value"};
    Rows rows{{"series", "count", "mean", "standard_deviation", "minimum", "maximum"}, {}};
    for (int i = 0; i < kSeries; ++i) {
        // The hue is an angle: 359.9 and 1.5 lie 1.6 apart, not 358.4.
        const SeriesStatistics s = i == kHue ? DescribeAngles(series[i]) : Describe(series[i]);
        rows.rows.push_back({std::string(names[i]), static_cast<long long>(s.count), s.mean, s.standardDeviation,
                             s.minimum, s.maximum});
    }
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
    }
    return kExitUsage;
}

}  // namespace velk::cli
