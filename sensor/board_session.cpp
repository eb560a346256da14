// SPDX-License-Identifier: MIT
#include "sensor/board_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velk {

namespace {

// Maps the open layer's failure category one to one onto the session's results, with None becoming
// Ok.
SessionResult FromOpenFailure(OpenFailure category)
{
    switch (category) {
    case OpenFailure::None: return SessionResult::Ok;
    case OpenFailure::NoDevice: return SessionResult::NoDevice;
    case OpenFailure::Absent: return SessionResult::Absent;
    case OpenFailure::Busy: return SessionResult::Busy;
    case OpenFailure::Permission: return SessionResult::Permission;
    case OpenFailure::NotATerminal: return SessionResult::NotATerminal;
    case OpenFailure::IoError: return SessionResult::IoError;
    }
    // Reached only for a value outside the listed enumerators, which is reported as an I/O error.
    return SessionResult::IoError;
}

template <typename List>
void EraseMarked(List& list)
{
    // Erase-remove: drops every entry whose removed flag is set and keeps the rest in their order.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& o) { return o->removed; }), list.end());
}

}  // namespace

const char* ToString(SessionResult result)
{
    switch (result) {
    case SessionResult::Ok: return "ok";
    case SessionResult::NoDevice: return "no device";
    case SessionResult::Absent: return "absent";
    case SessionResult::Busy: return "busy";
    case SessionResult::Permission: return "permission";
    case SessionResult::NotATerminal: return "not a terminal";
    case SessionResult::IoError: return "I/O error";
    case SessionResult::NoHandshake: return "no handshake";
    case SessionResult::TimedOut: return "timed out";
    case SessionResult::LinkLost: return "link lost";
    }
    // Returned for a value outside the enumerators, so the result is never null.
    return "unknown";
}

std::string PrintableLine(std::string_view line)
{
    std::string out;
    for (const char ch : line) {
        // Stops at the first NUL or once 60 characters are out. An escape adds up to four
        // characters at once, so the result can pass 60: 59 plain characters followed by byte 0x01
        // give 63.
        if (ch == '\0' || out.size() >= 60) break;
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c < 0x20 || c == 0x7F) {
            // Eight bytes hold the four characters of "\xHH" and the terminator.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    return out;
}

BoardSession::~BoardSession() { ClosePort(); }

// ---- the serial channel

SessionError BoardSession::Opened(PortHandle handle, const OpenError& error)
{
    // The handle and path are stored and the conditions cleared whether the open succeeded or not.
    port_ = handle;
    path_ = error.devicePath;
    conditions_ = {};
    // On failure the session is Closed and keeps an error built from the open layer's fields.
    if (port_ == INVALID_HANDLE_VALUE) {
        state_ = SessionState::Closed;
        lastError_ = {FromOpenFailure(error.category), error.devicePath, error.error, error.reason, error.detail};
        return lastError_;
    }
    state_ = SessionState::Open;
    lastError_ = {};
    return {};
}

SessionError BoardSession::OpenPort(int port, const PortMap& map)
{
    OpenError error;
    const PortHandle handle = velk::OpenPort(port, map, &error);
    // On success the path comes from the map; if the map has none for the port, it is left empty.
    if (handle != INVALID_HANDLE_VALUE) error.devicePath = map.DevicePath(port).value_or("");
    return Opened(handle, error);
}

SessionError BoardSession::OpenPath(const std::string& devicePath)
{
    OpenError error;
    const PortHandle handle = velk::OpenDevice(devicePath, &error);
    error.devicePath = devicePath;
    return Opened(handle, error);
}

void BoardSession::ConfigurePort() { velk::ConfigurePort(port_); }

int BoardSession::ReadBytes(void* buffer, int count) { return velk::ReadBytes(port_, buffer, count); }

int BoardSession::WriteBytes(const void* buffer, int count) { return velk::WriteBytes(port_, buffer, count); }

char* BoardSession::ReadLine(char* buffer, int size)
{
    char* line = velk::ReadLine(port_, buffer, size);
    // A null result (failure) passes through untraced, and an empty line is not traced either.
    if (line != nullptr && trace_ && line[0] != '\0') trace_(false, line);
    return line;
}

void BoardSession::ClosePort()
{
    velk::ClosePort(port_);
    // Lost is kept, so that closing after a lost link still shows the link was lost.
    if (state_ != SessionState::Lost) state_ = SessionState::Closed;
}

bool BoardSession::SendCommandV(const char* format, va_list args)
{
    // Without a trace the arguments go straight to the sender, with no extra formatting.
    if (!trace_) return velk::SendCommandV(port_, format, args);
    va_list copy;
    // The copy is needed because vsnprintf uses up a va_list, and the original must still reach
    // SendCommandV.
    va_copy(copy, args);
    char body[kCommandBufferSize];
    const int n = std::vsnprintf(body, sizeof body, format, copy);
    va_end(copy);
    const bool sent = velk::SendCommandV(port_, format, args);
    // Traced only when the text fitted the buffer (n at or above the size means it was cut) and
    // the port is valid.
    if (n >= 0 && n < kCommandBufferSize && port_ != INVALID_HANDLE_VALUE) {
        const std::string_view b(body, static_cast<std::size_t>(n));
        trace_(true, std::string(b) + FrameTrailer(b));
    }
    return sent;
}

bool BoardSession::SendCommand(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool sent = SendCommandV(format, args);
    va_end(args);
    return sent;
}

// ---- connection

SessionError BoardSession::FailHandshake(SessionResult result, std::string reason)
{
    // Error code 0 and no detail. Closing leaves the state Closed unless it is already Lost.
    lastError_ = {result, path_, 0, std::move(reason), {}};
    ClosePort();
    return lastError_;
}

SessionError BoardSession::Handshake()
{
    SendCommand("$ACV");
    char line[kLineBufferSize];
    // A failed read means the link went (LinkLost), and an empty line means no answer came in time
    // (TimedOut).
    if (ReadLine(line, sizeof line) == nullptr)
        return FailHandshake(SessionResult::LinkLost, "the link failed while waiting for the answer to \"$ACV\".");
    if (line[0] == '\0') return FailHandshake(SessionResult::TimedOut, "no answer to \"$ACV\".");
    if (!IsHandshakeReply(line)) {
        const std::string answer = PrintableLine(line);
        // Closes the port first and then overwrites the detail. The reason keeps the line's end as
        // escapes, while the detail drops it: "ABC\r\n" gives a reason quoting ABC\r\n and a
        // detail of ABC.
        FailHandshake(SessionResult::NoHandshake, "answered \"" + answer + "\", not \"$VELK...\".");
        std::string_view text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        lastError_.detail = PrintableLine(text);  // without the line's end
        return lastError_;
    }
    // Read only to take them off the line. Their results are ignored.
    ReadLine(line, sizeof line);  // the board's two further lines: not looked at
    ReadLine(line, sizeof line);
    return {};
}

void BoardSession::StartReporting()
{
    // The period is sent as four hex digits; a period of 250 would go out as "$ACS00FA".
    SendCommand("$ACS%04X", static_cast<unsigned>(kReportPeriodMs));
    // Becomes Running only if the port is still open after the send.
    if (IsOpen()) state_ = SessionState::Running;
}

SessionError BoardSession::Connect(int port, const PortMap& map) { return ConnectOpened(OpenPort(port, map)); }

SessionError BoardSession::Connect(const std::string& devicePath) { return ConnectOpened(OpenPath(devicePath)); }

SessionError BoardSession::ConnectOpened(SessionError opened)
{
    // The order is open, configure, handshake, then start reporting. Any failure returns its
    // error, and a handshake failure has already closed the port.
    if (!opened.ok()) return opened;
    ConfigurePort();
    SessionError e = Handshake();
    if (!e.ok()) return e;
    StartReporting();
    return {};
}

bool BoardSession::Stop()
{
    // Returns false with nothing sent when the port is not open.
    if (!IsOpen()) return false;
    SendCommand("$ACT");
    // Set before closing, so ClosePort leaves the state Closed.
    state_ = SessionState::Closed;
    ClosePort();
    return true;
}

// ---- acquisition

// What every line passes through, here and in the reader, parser, record and
// writer, is marked hot so that its code sits together on a few pages: where
// the kernel isolates its page tables on a processor without PCID, each
// system call empties the TLB, and every page a line touches is looked up
// again on every line.
[[gnu::hot]] PollResult BoardSession::Poll(const ReadInterrupt& interrupt)
{
    // Reset on each call, so the caller learns whether this poll waited.
    lastPollWaited_ = false;
    // A session that is not open reads nothing and reports Silent.
    if (!IsOpen()) return PollResult::Silent;
    char line[kLineBufferSize];
    int stored = 0;
    // The interrupt can wake the wait early, and stored receives the number of bytes placed in the
    // buffer.
    switch (velk::ReadLine(port_, line, sizeof line, interrupt, &lastPollWaited_, &stored)) {
    case LineRead::Line: break;
    case LineRead::Woken: return PollResult::Woken;
    case LineRead::Expired: return PollResult::Expired;
    case LineRead::Lost:
        // A lost link closes the port and tells the loss observers before Lost is returned.
        LoseLink();
        return PollResult::Lost;
    }
    if (trace_ && line[0] != '\0') trace_(false, line);
    // Line observers see every line read, including one that reads as empty, before it is
    // classified.
    Notify(lineObservers_, static_cast<const char*>(line));
    // Line noise may start a line with a NUL byte: the board is talking,
    // only its line reads as empty text.
    if (stored == 0) return PollResult::Silent;
    AcceptLine(line);
    return PollResult::Line;
}

// The board may still hear the stop; if it cannot be written, nobody notices.
void BoardSession::LoseLink()
{
    // ClosePort would leave the state Closed, so Lost is set after it and before the observers are
    // told.
    SendCommand("$ACT");
    ClosePort();
    state_ = SessionState::Lost;
    Notify(lossObservers_);
}

// ---- lines from the board

[[gnu::hot]] std::optional<ReadingRecord> BoardSession::AcceptReadingLine(const char* line)
{
    const std::optional<Levels> levels = ParseReadingLine(line);
    // An unparsable line leaves lastReading_ as it was.
    if (!levels) return std::nullopt;
    // Stamped with the wall clock at the moment of acceptance, not when the board measured.
    lastReading_ = MakeReadingRecord(*levels, std::chrono::system_clock::now());
    Notify(readingObservers_, *lastReading_);
    return lastReading_;
}

std::optional<ParameterLine> BoardSession::AcceptParameterLine(const char* line)
{
    const std::optional<ParameterLine> p = ParseParameterLine(line);
    if (!p) return std::nullopt;
    // The gains the board reports become the session's current gains.
    conditions_.gains = GainSettings{p->cap, p->integration};
    Notify(parameterObservers_, *p);
    return p;
}

[[gnu::hot]] LineKind BoardSession::AcceptLine(const char* line)
{
    // Lines of kind Other are ignored, but their kind is still returned.
    const LineKind kind = Classify(line);
    switch (kind) {
    case LineKind::Reading: AcceptReadingLine(line); break;
    case LineKind::Parameters: AcceptParameterLine(line); break;
    case LineKind::Other: break;
    }
    return kind;
}

// ---- commands

void BoardSession::SetLedLevel(int level)
{
    // The conditions change only when the send succeeds. The level goes as two hex digits: 10
    // becomes "$ACL0A".
    if (SendCommand("$ACL%02X", static_cast<unsigned>(level))) conditions_.ledLevel = level;
}

void BoardSession::WriteParameters(const GainSettings& g)
{
    // Four cap values as two hex digits each and four integration values as four, for example
    // integration 256 gives 0100.
    if (SendCommand("$ACW%02X,%02X,%02X,%02X,%04X,%04X,%04X,%04X", g.cap[0], g.cap[1], g.cap[2], g.cap[3],
                    g.integration[0], g.integration[1], g.integration[2], g.integration[3]))
        conditions_.gains = g;
}

void BoardSession::RequestParameters() { SendCommand("$ACR"); }

void BoardSession::SetOffsetMode(bool on)
{
    // As with the LED level, the conditions follow only a successful send.
    if (SendCommand(on ? "$ACO01" : "$ACO00")) conditions_.offsetMode = on;
}

void BoardSession::ResetSensor()
{
    // After the reset command, each of the two writes updates the conditions only if its own send
    // succeeds.
    SendCommand("$ACH");
    WriteParameters(kResetGains);
    SetOffsetMode(false);
}

GainSettings BoardSession::BalanceWhite(const Levels& shown, const GainSettings& current)
{
    // Keeps the caps and replaces only the integration values. The result is returned even if the
    // write failed and the conditions stayed as they were.
    const GainSettings next{current.cap, velk::BalanceWhite(shown, current.integration)};
    WriteParameters(next);
    return next;
}

// ---- observers

int BoardSession::AddLineObserver(LineObserver observer) { return Add(lineObservers_, std::move(observer)); }

// Each Add returns the id that RemoveObserver takes.
int BoardSession::AddLossObserver(LossObserver observer) { return Add(lossObservers_, std::move(observer)); }

int BoardSession::AddReadingObserver(ReadingObserver observer) { return Add(readingObservers_, std::move(observer)); }

int BoardSession::AddParameterObserver(ParameterObserver observer)
{
    return Add(parameterObservers_, std::move(observer));
}

void BoardSession::RemoveObserver(int id)
{
    // Marks every entry with the id in all four lists, since the caller does not say which list
    // holds it.
    const auto mark = [id](auto& list) {
        for (auto& o : list)
            if (o->id == id) o->removed = true;
    };
    mark(lineObservers_);
    mark(readingObservers_);
    mark(parameterObservers_);
    mark(lossObservers_);
    removalsDue_ = true;
    // During a notification the entries are only marked, and removalsDue_ stays set so they can be
    // erased later.
    if (notifying_ == 0) EraseRemoved();
}

void BoardSession::EraseRemoved()
{
    EraseMarked(lineObservers_);
    EraseMarked(readingObservers_);
    EraseMarked(parameterObservers_);
    EraseMarked(lossObservers_);
    // Every marked entry is gone, so nothing is left to erase.
    removalsDue_ = false;
}

}  // namespace velk
