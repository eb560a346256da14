// SPDX-License-Identifier: MIT
#include "cli/several.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/board.h"
#include "cli/exit_codes.h"
#include "cli/measure_series.h"
#include "cli/mqtt.h"
#ifdef VELK_HAVE_INFLUX
#include "cli/influx.h"
#endif
#include "cli/output.h"
#include "sensor/detection.h"
#include "sensor/record_merge.h"

namespace velk::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How long a record waits for those read a moment earlier on other threads.
constexpr std::chrono::milliseconds kHold{200};

// One board's state. Its thread writes it during the run, and StreamSeveral and MeasureSeveral
// read it after the join; records counts readings across reconnects.
struct Board {
    std::string name;         // as records and messages name it
    std::optional<int> port;  // COMn, through the map
    std::string path;         // else a device path
    long records = 0;
    int status = kExitOk;
    bool away = false;  // lost (or never there), not back yet
    std::unique_ptr<MqttBoard> mqtt;
};

// stop and running are read and written under mutex. changed is notified when either changes,
// waking RunBoards' loop and any board waiting to retry.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;                   // a signal, the output failed
    int running = 0;                     // board threads not yet done
};

using RecordSink = std::function<void(Board&, ReadingRecord&&)>;

// One board's life in the run: connect, poll, and after a loss (with
// --reconnect) connect again, until it has `limit` records, the deadline or
// the stop.
void RunBoard(Board& b, Shared& shared, const Options& o, const PortMap& map, int wakeFd, bool named,
              std::optional<long> limit, std::optional<Clock::time_point> deadline, const RecordSink& sink)
{
    BoardSession session;
    if (o.verbose)
        session.SetTrace([&b](bool sent, std::string_view bytes) {
            Say(b.name + (sent ? " > " : " < ") + PrintableLine(bytes));
        });
    // Each reading is copied, tagged with the board's name when there are several boards, counted,
    // and handed to sink on this board's thread.
    session.AddReadingObserver([&](const ReadingRecord& r) {
        ReadingRecord record = r;
        if (named) record.board = b.name;
        ++b.records;
        sink(b, std::move(record));
    });
    auto stopped = [&] {
        std::lock_guard lock(shared.mutex);
        return shared.stop;
    };
    // Waits out --reconnect's interval; false when the run ends first.
    auto waitToRetry = [&] {
        if (!o.reconnect) return false;
        // The --reconnect seconds are converted to the clock's duration and capped at the
        // deadline, so a retry never waits past --duration.
        auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*o.reconnect));
        if (deadline) until = std::min(until, *deadline);
        std::unique_lock lock(shared.mutex);
        shared.changed.wait_until(lock, until, [&] { return shared.stop; });
        // Without --reconnect this returns false at once, so a first failure ends the board.
        // Otherwise it returns false when stop was set or the deadline has passed.
        return !shared.stop && (!deadline || Clock::now() < *deadline);
    };
    // Poll returns Woken when the signals' descriptor becomes readable and Expired at the
    // deadline.
    const ReadInterrupt interrupt{wakeFd, deadline, std::nullopt};
    bool& away = b.away;
    // b.records is not reset on reconnect, so --count is a total for the board over all its
    // connections.
    while (!stopped() && (!limit || b.records < *limit)) {
        if (session.state() != SessionState::Running) {
            const SessionError e = b.port ? session.Connect(*b.port, map) : session.Connect(b.path);
            if (!e.ok()) {
                // Only the first failure of a run of failures is reported, so retries every
                // interval do not repeat it; away stays true until a connect succeeds.
                if (!away) Say("velk-cli: " + (b.port ? DescribeFailure(*b.port, e) : e.devicePath + ": " + e.reason));
                away = true;
                // The status holds the latest failure until a successful connect sets it back to
                // kExitOk.
                b.status = ExitCodeFor(e.result);
                if (!waitToRetry()) break;
                continue;
            }
            if (away) Say("velk-cli: " + b.name + " is back");
            away = false;
            if (b.mqtt) b.mqtt->Status("online");
            b.status = kExitOk;
        }
        const PollResult result = session.Poll(interrupt);
        if (result == PollResult::Line) continue;
        // A signal or the deadline ends the board and leaves its status as it is.
        if (result == PollResult::Woken || result == PollResult::Expired) break;
        // Any other result is a lost link or silence: the session is stopped, the board is marked
        // away with MQTT status "lost", and it may retry.
        Say("velk-cli: " + b.name + (result == PollResult::Lost ? ": the link to the board was lost"
                                                                   : ": no answer from the board"));
        session.Stop();
        away = true;
        if (b.mqtt) b.mqtt->Status("lost");
        b.status = kExitNoAnswer;
        if (!waitToRetry()) break;
    }
    // Stops the session on every way out of the loop, including a break right after a failed
    // connect.
    session.Stop();
}

// The boards the options name: each --port, or every port where one answers.
std::vector<Board> ChooseBoards(const Options& o, const PortMap& map)
{
    std::vector<Board> boards;
    // With --all, every board that detection finds is named after its COM port. Otherwise each
    // --port is taken in order: a COM name becomes a port number used through the map, and
    // anything else becomes a device path named as given.
    if (o.all) {
        for (const FoundBoard& f : DetectAllBoards(map)) {
            Board& b = boards.emplace_back();
            b.name = PortName(f.port);
            b.port = f.port;
        }
        return boards;
    }
    for (const std::string& given : o.ports) {
        const auto port = ComPortNumber(given);
        Board& b = boards.emplace_back();
        b.name = port ? PortName(*port) : given;
        b.port = port;
        if (!port) b.path = given;
    }
    return boards;
}

// A thread for each board; tick(last) on the caller's thread at least every
// 50 ms while they run, and once more (last) when all are done. A stop
// signal stops every board.
void RunBoards(std::vector<Board>& boards, Shared& shared, const Options& o, const StopSignals& signals,
               const PortMap& map, std::optional<long> limit, const RecordSink& sink,
               const std::function<void(bool last)>& tick)
{
    std::optional<Clock::time_point> deadline;
    if (o.duration)
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*o.duration));
    const bool named = boards.size() > 1;
    // Set before any thread starts, so the loop below cannot see zero before the boards have run.
    shared.running = static_cast<int>(boards.size());
    std::vector<std::thread> threads;
    threads.reserve(boards.size());
    for (Board& b : boards)
        threads.emplace_back([&, board = &b] {
            RunBoard(*board, shared, o, map, signals.fd(), named, limit, deadline, sink);
            // Decrements under the lock and notifies, so the loop below wakes without waiting out
            // its 50 ms.
            std::lock_guard lock(shared.mutex);
            --shared.running;
            shared.changed.notify_all();
        });
    for (;;) {
        bool last = false;
        {
            std::unique_lock lock(shared.mutex);
            // Wakes on a notify or after 50 ms. A pending signal then sets stop once and notifies,
            // ending any board's retry wait.
            shared.changed.wait_for(lock, std::chrono::milliseconds(50));
            if (!shared.stop && signals.Pending()) {
                shared.stop = true;
                shared.changed.notify_all();
            }
            last = shared.running == 0;
        }
        // Called outside the lock, so tick may take the mutex itself, as both callers' ticks do.
        tick(last);
        if (last) break;
    }
    for (std::thread& t : threads) t.join();
}

// The worst status of the boards; a board still away named.
int WorstOf(const std::vector<Board>& boards)
{
    // Returns the highest status number among the boards.
    int worst = kExitOk;
    for (const Board& b : boards) {
        if (b.away) std::cerr << "velk-cli: " << b.name << " is not back\n";
        worst = std::max(worst, b.status);
    }
    return worst;
}

}  // namespace

int StreamSeveral(const Options& o, const StopSignals& signals, std::FILE* out, bool withHeader)
{
    const PortMap map = ProfilePortMap();
    std::vector<Board> boards = ChooseBoards(o, map);
    if (boards.empty()) {
        std::cerr << "velk-cli: no board found\n";
        return kExitNoAnswer;
    }
    if (!o.mqtt.empty()) {
        const auto credentials = LoadMqttCredentials(o);
        if (!credentials) return kExitFailure;
        // Each board gets its own MQTT client. If any fails to start, the run ends before any
        // board is opened.
        for (Board& b : boards)
            if (!(b.mqtt = MqttBoard::Start(o, *credentials, b.name))) return kExitFailure;
    }
#ifdef VELK_HAVE_INFLUX
    std::unique_ptr<InfluxTarget> influx;
    if (!o.influx.empty() && !(influx = InfluxTarget::Start(o))) return kExitFailure;
#else
    if (!o.influx.empty()) {
        std::cerr << "velk-cli: this build has no InfluxDB\n";
        return kExitFailure;
    }
#endif
    const bool named = boards.size() > 1;
    // The first board's name is the InfluxDB tag for records that name no board, which happens
    // only with a single board.
    const auto writer = MakeRecordWriter(o.format, out, withHeader, false, named, boards.front().name);

    // The writer: records in the order they were read, each held a moment.
    Shared shared;
    // Records from all threads are collected here and written in reading order, each held for
    // kHold so that one read slightly earlier on another thread still comes first.
    RecordMerge merge{kHold};
    bool writeFailed = false;
    RunBoards(
        boards, shared, o, signals, map, o.count,
        [&](Board& b, ReadingRecord&& record) {
            // MQTT and InfluxDB get each record at once on its board's thread; only the written
            // output goes through the merge.
            if (b.mqtt) b.mqtt->Publish(record);
#ifdef VELK_HAVE_INFLUX
            if (influx) influx->Add(record, b.name);
#endif
            merge.Add(std::move(record));
        },
        [&](bool last) {
            for (Board& b : boards)
                if (b.mqtt) b.mqtt->Tick();
            // last is true only on the final tick, after every board thread has finished.
            for (const ReadingRecord& r : merge.Due(std::chrono::system_clock::now(), last)) {
                // After a failed write, later records are skipped, and stop is set once so that
                // every board winds down.
                if (writeFailed || writer->Write(r)) continue;
                writeFailed = true;
                std::lock_guard lock(shared.mutex);
                shared.stop = true;
                shared.changed.notify_all();
            }
        });
    for (Board& b : boards)
        if (b.mqtt) b.mqtt->Stop(b.away);
#ifdef VELK_HAVE_INFLUX
    if (influx) influx->Stop();
#endif

    if (writeFailed) {
        // EPIPE, a reader that closed the pipe, ends the run with kExitFailure but no message.
        if (writer->error() == EPIPE) return kExitFailure;
        std::cerr << "velk-cli: cannot write " << (o.output.empty() ? "the records" : o.output) << ": "
                  << writer->ErrorText() << "\n";
        return kExitFailure;
    }
    // A signal is only mentioned with --verbose; the status still comes from the boards, so a
    // signal with every board healthy returns kExitOk.
    if (o.verbose && signals.Pending()) std::cerr << "velk-cli: stopped by " << signals.Name() << "\n";
    return WorstOf(boards);
}

int MeasureSeveral(const Options& o, const StopSignals& signals)
{
    const PortMap map = ProfilePortMap();
    std::vector<Board> boards = ChooseBoards(o, map);
    if (boards.empty()) {
        std::cerr << "velk-cli: no board found\n";
        return kExitNoAnswer;
    }
    // One series per board, indexed by the board's position and only added to by that board's
    // thread.
    std::vector<MeasureSeries> series(boards.size());
    Shared shared;
    bool stopped = false;
    RunBoards(
        boards, shared, o, signals, map, o.samples,
        [&](Board& b, ReadingRecord&& record) {
            // Each board's own series, on its own thread.
            series[static_cast<std::size_t>(&b - boards.data())].Add(record);
        },
        [&](bool) {
            // The tick only notes whether a stop happened, reading it under the lock.
            std::lock_guard lock(shared.mutex);
            stopped = shared.stop;
        });
    const bool named = boards.size() > 1;
    Rows rows{MeasureSeries::Columns(named), {}};
    for (std::size_t i = 0; i < boards.size(); ++i) {
        // A lost board has no statistics, as with one board; after a stop
        // signal, every board's of the readings it has.
        if (boards[i].status != kExitOk || series[i].Readings() == 0) continue;
        // A board stopped short still prints the rows of the readings it has, after a message on
        // standard error.
        if (stopped && series[i].Readings() < o.samples)
            std::cerr << "velk-cli: " << boards[i].name << ": stopped by " << signals.Name() << " after "
                      << series[i].Readings() << " of " << o.samples << " readings\n";
        series[i].AppendRows(rows, false, named ? std::optional(boards[i].name) : std::nullopt);
    }
    int status = WorstOf(boards);
    // A stop raises the status to at least kExitFailure, even when rows are printed.
    if (stopped) status = std::max(status, kExitFailure);
    // When no board has rows, nothing is printed, not even the header.
    if (!rows.rows.empty() && !PrintRows(o.format, stdout, rows)) return kExitFailure;
    return status;
}

}  // namespace velk::cli
