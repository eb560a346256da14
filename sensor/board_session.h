// SPDX-License-Identifier: MIT
// The board session: one board on one serial port, with no window in it.
// It opens the port, makes the handshake and starts the reporting, polls the
// board's lines one at a time, turns readings and parameter replies into
// values, sends the commands, and stops and releases the board. Every frame
// the program sends and every rule by which it reads an answer is here, once.
// The main window and velk-cli call Poll() in their own rhythm (a timer tick,
// a loop) and observe what it delivers: every line, each reading, each
// parameter line, the loss of the link.
#pragma once

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/framing.h"
#include "device/port_map.h"
#include "device/serial_port.h"
#include "sensor/reading_record.h"
#include "sensor/white_balance_math.h"

namespace velk {

enum class SessionState {
    Closed,   // no port
    Open,     // port open (and configured); the board not reporting
    Running,  // "$ACS" sent: the board reports
    Lost,     // a read failed: the port is released, the board may still report
};

enum class SessionResult {
    Ok,
    // The port could not be opened (the categories of OpenFailure).
    NoDevice,
    Absent,
    Busy,
    Permission,
    NotATerminal,
    IoError,
    // The port opened but the board did not take part.
    NoHandshake,  // something answered, but not "$VELK"
    TimedOut,     // nothing answered within the line's deadline
    LinkLost,     // a read failed (hang-up, I/O error)
};

const char* ToString(SessionResult result);

struct SessionError {
    SessionResult result = SessionResult::Ok;
    std::string devicePath;  // empty when the port maps to no device
    int error = 0;           // errno where it happened, 0 if none
    std::string reason;      // one sentence (the path named where it helps)
    // What the sentence quotes: who holds a busy port, or the answer that was
    // not the handshake (as printable text).
    std::string detail;

    bool ok() const { return result == SessionResult::Ok; }
    // The port exists, even if it could not be used: automatic detection
    // reports such ports and passes over absent ones.
    bool PortExists() const { return result != SessionResult::NoDevice && result != SessionResult::Absent; }
};

// The CAP and INT values of a "$ACW" frame.
struct GainSettings {
    RegisterValues cap;
    RegisterValues integration;

    friend bool operator==(const GainSettings&, const GainSettings&) = default;
};

// What the sensor measures under: its CAP and INT values, the LED level and
// the offset mode. The board reports only CAP and INT ("$ADR"); the LED level
// and the offset mode are known only from the commands that set them.
struct MeasuringConditions {
    GainSettings gains;
    int ledLevel = 0;
    bool offsetMode = false;

    friend bool operator==(const MeasuringConditions&, const MeasuringConditions&) = default;
};

// What the session knows of them: the last "$ACW" sent or "$ADR" read, the
// last "$ACL" and "$ACO" sent ("$ACH" writes the reset values and offset
// mode off). A new connection starts knowing nothing, since another program
// may have changed the board in between.
struct KnownConditions {
    std::optional<GainSettings> gains;
    std::optional<int> ledLevel;
    std::optional<bool> offsetMode;

    // All three, when all three are known.
    std::optional<MeasuringConditions> Complete() const
    {
        if (!gains || !ledLevel || !offsetMode) return std::nullopt;
        return MeasuringConditions{*gains, *ledLevel, *offsetMode};
    }
};

// What "reset" writes: the sensor's own values after "$ACH".
inline constexpr GainSettings kResetGains{{15, 15, 15, 15}, {1023, 1023, 1023, 1023}};

// The board's reporting period asked for by "$ACS": 100 ms.
inline constexpr int kReportPeriodMs = 100;

// A silent board: the line reader's 255 attempts of 10 ms.
inline constexpr std::chrono::milliseconds kLineDeadline{2550};

// What one poll step came to.
enum class PollResult {
    Line,     // a line was read (and handed on)
    Silent,   // the line reader's attempts passed without a byte: an empty line
    Lost,     // a read failed: the link is lost, the port released
    Woken,    // the interrupt's descriptor became readable first
    Expired,  // the interrupt's deadline passed first
};

class BoardSession {
public:
    using ReadingObserver = std::function<void(const ReadingRecord&)>;
    using ParameterObserver = std::function<void(const ParameterLine&)>;
    // Every line a poll step reads, exactly as read; "" for a silent board.
    using LineObserver = std::function<void(const char* line)>;
    using LossObserver = std::function<void()>;
    // For a trace: sent is true for a frame going out (with its trailer), false
    // for a line received (with its line end).
    using TraceObserver = std::function<void(bool sent, std::string_view bytes)>;

    BoardSession() = default;
    // Releases the port without a word to the board; call Stop() first to
    // leave the board quiet.
    ~BoardSession();
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    SessionState state() const { return state_; }
    bool IsOpen() const { return port_ != INVALID_HANDLE_VALUE; }
    PortHandle Handle() const { return port_; }
    const std::string& DevicePath() const { return path_; }
    // Why the last open, connect or handshake failed; ok() after a success.
    const SessionError& LastError() const { return lastError_; }

    // ---- the serial channel
    SessionError OpenPort(int port, const PortMap& map);  // COMn through the map
    SessionError OpenPath(const std::string& devicePath);
    void ConfigurePort();
    int ReadBytes(void* buffer, int count);
    int WriteBytes(const void* buffer, int count);
    // One line by the line reader's rules (the line feed kept, NUL-terminated);
    // nullptr when the link failed. Traced; not handed to any observer.
    char* ReadLine(char* buffer, int size);
    void ClosePort();
    bool SendCommand(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool SendCommandV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // ---- connection
    // "$ACV", a "$VELK" line within the line deadline, then two more lines
    // not looked at. On failure the port is closed (nothing more is sent).
    SessionError Handshake();
    // "$ACS0064": the board reports every 100 ms from now on.
    void StartReporting();
    // Open, configure, handshake and start reporting: what Connect does.
    SessionError Connect(int port, const PortMap& map);
    SessionError Connect(const std::string& devicePath);
    // "$ACT", then the port released. False when no port was open.
    bool Stop();

    // ---- acquisition
    // One step: reads one line (at most 255 attempts of 10 ms, as the line
    // reader does), tells the line observers, and hands a reading or
    // parameter line on (AcceptLine). A failed read is the loss of the link:
    // "$ACT" is tried (it goes unnoticed when it cannot be written), the port
    // released, the state Lost, and the loss observers told. With no port
    // open, Silent at once.
    PollResult Poll(const ReadInterrupt& interrupt = {});
    // Whether the last poll step's line was not there yet and had to be waited for.
    bool LastPollWaited() const { return lastPollWaited_; }
    // For a caller that waits for the next line in its own loop: the
    // descriptor that becomes readable when the next byte comes; -1 when a
    // byte is already waiting or there is nothing to watch (see
    // NextByteDescriptor in device/serial_port.h).
    int NextByteDescriptor() const { return velk::NextByteDescriptor(port_); }

    // ---- lines from the board
    // A "$ADD" line to a record, handed to every reading observer; nullopt
    // (and nobody told) when it holds fewer than four levels.
    std::optional<ReadingRecord> AcceptReadingLine(const char* line);
    // A "$ADR" line to its values, handed to every parameter observer; nullopt
    // for a short line.
    std::optional<ParameterLine> AcceptParameterLine(const char* line);
    // Classify and accept: what a poll does with each line it reads.
    LineKind AcceptLine(const char* line);
    const std::optional<ReadingRecord>& LastReading() const { return lastReading_; }
    const KnownConditions& Conditions() const { return conditions_; }

    // ---- commands (nothing waits for an answer; "$ACR"'s comes as a line)
    void SetLedLevel(int level);  // "$ACL%02X", 0 to 255
    void WriteParameters(const GainSettings& gains);
    void RequestParameters();  // "$ACR"
    void SetOffsetMode(bool on);
    // "$ACH", the reset values written, offset mode off.
    void ResetSensor();
    // The INT values balanced from the levels shown (blue after its gain),
    // written with the CAP values as they are; returns what was written.
    GainSettings BalanceWhite(const Levels& shown, const GainSettings& current);

    // ---- observers (kept until removed; called on the thread that polls, in
    // the order they were added)
    int AddLineObserver(LineObserver observer);
    int AddReadingObserver(ReadingObserver observer);
    int AddParameterObserver(ParameterObserver observer);
    int AddLossObserver(LossObserver observer);
    void RemoveObserver(int id);
    void SetTrace(TraceObserver trace) { trace_ = std::move(trace); }

private:
    SessionError Opened(PortHandle handle, const OpenError& error);
    // Connect's steps after the port was opened (or failed to open).
    SessionError ConnectOpened(SessionError opened);
    SessionError FailHandshake(SessionResult result, std::string reason);
    void LoseLink();

    PortHandle port_ = INVALID_HANDLE_VALUE;
    SessionState state_ = SessionState::Closed;
    std::string path_;
    SessionError lastError_;
    bool lastPollWaited_ = false;
    std::optional<ReadingRecord> lastReading_;
    KnownConditions conditions_;
    // Each observer on the heap, so that one may add observers (the vectors
    // grow) while it is being called; one removed while a call is under way
    // is only marked, and erased when the last call has returned.
    template <typename F>
    struct Observer {
        int id;
        F call;
        bool removed = false;
    };
    template <typename F>
    using Observers = std::vector<std::unique_ptr<Observer<F>>>;
    template <typename F>
    int Add(Observers<F>& list, F call)
    {
        list.push_back(std::make_unique<Observer<F>>(Observer<F>{nextObserver_, std::move(call)}));
        return nextObserver_++;
    }
    // Observers added during the calls hear the next event, not this one.
    template <typename F, typename... Args>
    void Notify(const Observers<F>& list, const Args&... args)
    {
        ++notifying_;
        const std::size_t count = list.size();
        for (std::size_t i = 0; i < count; ++i) {
            Observer<F>* o = list[i].get();
            if (!o->removed) o->call(args...);
        }
        if (--notifying_ == 0 && removalsDue_) EraseRemoved();
    }
    void EraseRemoved();
    Observers<LineObserver> lineObservers_;
    Observers<ReadingObserver> readingObservers_;
    Observers<ParameterObserver> parameterObservers_;
    Observers<LossObserver> lossObservers_;
    int notifying_ = 0;
    bool removalsDue_ = false;
    int nextObserver_ = 1;
    TraceObserver trace_;
};

// A received line for a message: control bytes as escapes, long lines cut.
std::string PrintableLine(std::string_view line);

}  // namespace velk
