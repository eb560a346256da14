// SPDX-License-Identifier: MIT
#include "simulator/simulated_board.h"

#include "device/framing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace velk::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Full-scale response: a white target (reflectance 1) under the LED at full
// level gives about 1500 counts with CAP 15 and INT 1023, so a mid-grey
// target at a mid LED level sits near the middle of the range.
constexpr double kScale = 1500.0;
// The blue photodiode is less sensitive; the program's blue gain of 110/100
// makes up for it.
constexpr std::array<double, 3> kSensitivity{1.0, 1.0, 0.9};
// The clear channel has no filter and sees all three colours.
constexpr double kClearScale = 1.3;

constexpr std::size_t kMaxFrame = 2048;      // longer without a CR: not a frame
// A board's serial line sends in real time and keeps no backlog: when the
// terminal takes nothing (nobody has it open), readings are dropped rather
// than piled up to pour out over the next session's handshake.
constexpr std::size_t kMaxQueued = 256;
// All the board's output waits in a buffer of this size: a peer that sends
// commands and never reads loses the oldest replies, as a UART's would, and
// the board's memory stays flat.
constexpr std::size_t kMaxOutput = 4096;
// Frames kept for Frames(); older ones are only counted.
constexpr std::size_t kKeptFrames = 4096;
// Once the last line is out, the hang-up waits at most this long for the program to read it; a
// program that never reads is hung up on after two seconds.
constexpr auto kHangUpDrainLimit = std::chrono::seconds(2);
// If the bytes were never seen in the terminal's input queue, an empty queue is trusted only after
// this long, since written bytes reach it a moment later.
constexpr auto kHangUpSettle = std::chrono::milliseconds(50);

// At least two upper-case hex digits, e.g. 15 gives "0F"; wider values simply grow, as 300 gives
// "12C".
std::string Hex2(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

// Appends "*", the body's checksum in upper-case hex with at least two digits, and a line feed;
// the checksum covers the body only, nothing of the trailer.
std::string Line(std::string body) {
    char trailer[8];
    std::snprintf(trailer, sizeof trailer, "*%02X\n", static_cast<unsigned>(Checksum(body)));
    return body + trailer;
}

// Widening to long long first lets -wide be taken for the most negative int32 without overflow.
// Sign, then magnitude in hex: -5 gives "-05", 300 gives "12C".
std::string OffsetField(std::int32_t v) {
    const long long wide = v;
    char buf[24];
    if (wide < 0)
        std::snprintf(buf, sizeof buf, "-%02llX", -wide);
    else
        std::snprintf(buf, sizeof buf, "%02llX", wide);
    return buf;
}

// Hue rotation of an RGB triple, keeping its saturation and value.
std::array<double, 3> RotateHue(const std::array<double, 3>& rgb, double degrees) {
    // Works through hue as in the HSV model: chroma is max minus min, and a grey (chroma 0) has no
    // hue and comes back unchanged. E.g. {1,0,0} turned by 120: h 0 becomes 120, hp 2, x 0, case
    // 2, giving {0,1,0}.
    const double mx = std::max({rgb[0], rgb[1], rgb[2]});
    const double mn = std::min({rgb[0], rgb[1], rgb[2]});
    const double chroma = mx - mn;
    if (chroma <= 0.0) return rgb;
    double h;
    // The sector of the largest component gives the hue in sixths; with red largest and blue above
    // green, fmod keeps the sign, e.g. {1,0,0.5} gives -0.5, which the wrap below turns into 330
    // degrees.
    if (mx == rgb[0])
        h = std::fmod((rgb[1] - rgb[2]) / chroma, 6.0);
    else if (mx == rgb[1])
        h = (rgb[2] - rgb[0]) / chroma + 2.0;
    else
        h = (rgb[0] - rgb[1]) / chroma + 4.0;
    h = std::fmod(h * 60.0 + degrees, 360.0);
    if (h < 0) h += 360.0;
    const double hp = h / 60.0;
    // x is the middle component's share of chroma, falling linearly to zero at each sector's
    // edges.
    const double x = chroma * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
    std::array<double, 3> out{};
    switch (static_cast<int>(hp) % 6) {
    case 0: out = {chroma, x, 0}; break;
    case 1: out = {x, chroma, 0}; break;
    case 2: out = {0, chroma, x}; break;
    case 3: out = {0, x, chroma}; break;
    case 4: out = {x, 0, chroma}; break;
    default: out = {chroma, 0, x}; break;
    }
    // Adding the minimum back restores the value and saturation that the input had.
    for (double& c : out) c += mn;
    return out;
}

// Accepts 1 to 8 hex digits of either case, so the result fits 32 bits without overflow; any other
// input returns false and leaves value untouched. E.g. "3E8" gives 1000.
bool ParseHex(std::string_view text, std::uint32_t& value) {
    if (text.empty() || text.size() > 8) return false;
    std::uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    value = v;
    return true;
}

}  // namespace

// Holds the pseudo-terminal, the register model and the output queue; Run works on it from the
// board's thread while the public accessors read it under mu.
struct SimulatedBoard::Impl {
    explicit Impl(BoardOptions o) : options(std::move(o)) {
        registers.offset = options.offsets;
        // The reporting period is at least 1 ms, whatever the options say.
        registers.periodMs = std::max(1, options.defaultPeriodMs);
        // A seed of 0 means no fixed seed: the clock picks one, so noise and binary noise differ
        // from run to run; any other seed repeats them.
        const std::uint64_t seed =
            options.seed != 0 ? options.seed : static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
        rng.seed(seed);
    }

    // The thread is stopped and joined before the descriptors close, since Run polls, reads and
    // writes them.
    ~Impl() {
        if (thread.joinable()) {
            RequestStop();
            thread.join();
        }
        CloseAll();
    }

    void CloseAll() {
        // The link is removed only while it still points at this board's terminal, so a link
        // another board has since put in its place stays.
        if (linked) {
            linked = false;
            std::error_code ec;
            if (std::filesystem::is_symlink(options.link, ec) &&
                std::filesystem::read_symlink(options.link, ec) == std::filesystem::path(path))
                std::filesystem::remove(options.link, ec);
        }
        // Each descriptor is reset to -1, so a second call closes nothing and Open can tell that
        // the board is closed.
        for (int* fd : {&master, &slave, &wake}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    bool Open(std::string* error) {
        // errno must still hold the failing call's error when this runs; the link checks set it
        // themselves. Everything opened so far is closed again.
        auto fail = [&](const std::string& what) {
            if (error != nullptr) *error = what + ": " + std::strerror(errno);
            CloseAll();
            return false;
        };
        // A board that is already open is left as it is, so calling Open twice is allowed.
        if (master >= 0) return true;
        // Non-blocking, so the loop's reads and writes return at once and ppoll decides when to
        // try again.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (master < 0) return fail("cannot open a pseudo-terminal");
        if (::grantpt(master) != 0 || ::unlockpt(master) != 0) return fail("cannot unlock the pseudo-terminal");
        char name[128];
        if (::ptsname_r(master, name, sizeof name) != 0) return fail("cannot name the pseudo-terminal");
        path = name;
        // Holding the terminal end keeps the pair alive while the program
        // under test closes and reopens it; we never read it nor lock it.
        slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (slave < 0) return fail("cannot open " + path);
        // If the terminal's settings cannot be read they stay as they are and Open does not fail;
        // otherwise the line becomes raw at 38400 baud.
        termios tio{};
        if (::tcgetattr(slave, &tio) == 0) {
            ::cfmakeraw(&tio);  // no echo of what the board sends before the program configures the line
            ::cfsetispeed(&tio, B38400);
            ::cfsetospeed(&tio, B38400);
            ::tcsetattr(slave, TCSANOW, &tio);
        }
        // The event descriptor lets RequestStop wake ppoll at once, instead of after up to one
        // second.
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) return fail("cannot make an event descriptor");
        if (!options.link.empty()) {
            std::error_code ec;
            const auto st = std::filesystem::symlink_status(options.link, ec);
            if (std::filesystem::exists(st)) {
                // Only a link that an earlier board left behind may go: one
                // to a pseudo-terminal that no longer exists. Anything else
                // is somebody's file, or a board that is still running.
                if (!std::filesystem::is_symlink(st)) {
                    errno = EEXIST;
                    return fail("will not replace " + options.link.string() + ", which is not a symbolic link");
                }
                const auto target = std::filesystem::read_symlink(options.link, ec);
                // A link counts as left behind only when it reads without error, points under
                // /dev/pts/, and its target no longer exists.
                const bool ours = !ec && target.string().starts_with("/dev/pts/") &&
                                  !std::filesystem::exists(std::filesystem::symlink_status(target, ec));
                if (!ours) {
                    errno = EEXIST;
                    return fail("will not replace " + options.link.string() + ", a link to " + target.string() +
                                " that is not one an earlier velk-sim left");
                }
                std::filesystem::remove(options.link, ec);
            }
            std::filesystem::create_symlink(path, options.link, ec);
            if (ec) {
                errno = ec.value();
                return fail("cannot link " + options.link.string());
            }
            linked = true;
        }
        if (!options.logFile.empty()) {
            // Opened for appending, so several sessions add to the one file.
            log.open(options.logFile, std::ios::app);
            if (!log) return fail("cannot open the log " + options.logFile.string());
        }
        // The model's time, and with it the hue drift, counts from here.
        start = Clock::now();
        return true;
    }

    void RequestStop() {
        // The flag is set before the wake-up is written, so the woken loop sees it; the write's
        // result is ignored, and the flag alone stops the loop at its next wake-up.
        stopRequested.store(true);
        if (wake >= 0) {
            const std::uint64_t one = 1;
            (void)!::write(wake, &one, sizeof one);
        }
    }

    // ---- the model (callers hold mu)

    std::array<double, 4> Levels(Clock::time_point now) const {
        // The hue drift turns the target by driftDegreesPerSecond times the seconds since Open;
        // light is the ambient level plus the LED level as a fraction of 255.
        const double seconds = std::chrono::duration<double>(now - start).count();
        const auto target = RotateHue(options.target, options.driftDegreesPerSecond * seconds);
        const double light = options.ambient + static_cast<double>(std::min<std::uint32_t>(registers.ledLevel, 255)) / 255.0;
        std::array<double, 4> signal{};
        // A light source comes first, then reflectance, then XYZ; the RGB target, with its drift,
        // is used only when none of them is set.
        if (options.light) {
            signal = LightSignal(*options.light, options.lux);
        } else if (options.reflectance) {
            signal = ReflectanceSignal(*options.reflectance,
                                       static_cast<double>(std::min<std::uint32_t>(registers.ledLevel, 255)) / 255.0,
                                       options.ambient);
        } else if (options.targetXyz) {
            const auto& xyz = *options.targetXyz;
            for (std::size_t c = 0; c < 4; ++c) {
                const auto& m = kXyzResponse[c];
                signal[c] = kScale * light * (m[0] * xyz[0] + m[1] * xyz[1] + m[2] * xyz[2]) / 100.0;
            }
            signal[3] += kScale * light * kClearOwnShare;
        } else {
            // E.g. a target of 0.5 in each colour, LED 255, ambient 0: light 1, red and green 750,
            // blue 675, clear 1500 × 1.3 × 0.5 = 975.
            for (std::size_t c = 0; c < 3; ++c)
                signal[c] = kScale * light * std::clamp(target[c], 0.0, 1.0) * kSensitivity[c];
            signal[3] = kScale * light * kClearScale * (target[0] + target[1] + target[2]) / 3.0;
        }
        std::array<double, 4> levels{};
        for (std::size_t c = 0; c < 4; ++c) {
            // Gains fall with smaller registers: CAP c gives (c+1)/16 and INT i gives i/1023. With
            // CAP 7 and INT 511, a signal of 750 becomes 750 × 0.5 × 0.4995, about 187.
            const double capGain = (static_cast<double>(std::min<std::uint32_t>(registers.cap[c], 15)) + 1.0) / 16.0;
            const double intGain = static_cast<double>(std::min<std::uint32_t>(registers.integration[c], 1023)) / 1023.0;
            double level = signal[c] * capGain * intGain;
            // Offsets are added only in offset mode, before the clamp to the 10-bit range 0..1023.
            if (registers.offsetMode) level += registers.offset[c];
            levels[c] = std::clamp(level, 0.0, 1023.0);
        }
        return levels;
    }

    std::string ReadingLine(Clock::time_point now) {
        auto levels = Levels(now);
        unsigned v[4];
        for (std::size_t c = 0; c < 4; ++c) {
            double level = levels[c];
            // Noise is Gaussian with a standard deviation of options.noise counts, added after the
            // model, then clamped and rounded so the field stays in range.
            if (options.noise > 0.0) level += noise(rng) * options.noise;
            v[c] = static_cast<unsigned>(std::lround(std::clamp(level, 0.0, 1023.0)));
        }
        char body[64];
        // Four fields of four hex digits each; a level of 750 is sent as 02EE.
        std::snprintf(body, sizeof body, "$ADD%04X,%04X,%04X,%04X", v[0], v[1], v[2], v[3]);
        return Line(body);
    }

    // Fields go caps, then integrations, then offsets; parameterFields, clamped to 0..12, says how
    // many are sent. E.g. 8 at full gain gives "$ADR0F,0F,0F,0F,03FF,03FF,03FF,03FF" before the
    // trailer.
    std::string ParameterLine() const {
        std::vector<std::string> fields;
        for (auto v : registers.cap) fields.push_back(Hex2(v));
        for (auto v : registers.integration) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04X", v);
            fields.push_back(buf);
        }
        for (auto v : registers.offset) fields.push_back(OffsetField(v));
        const auto count = static_cast<std::size_t>(std::clamp(options.parameterFields, 0, 12));
        std::string body = "$ADR";
        for (std::size_t i = 0; i < count; ++i) body += (i > 0 ? "," : "") + fields[i];
        return Line(body);
    }

    // ---- sending (callers hold mu)

    std::size_t Queued() const { return queuedBytes - outOffset; }

    // queuedBytes counts the front chunk whole even when part of it is written, hence the
    // subtraction of outOffset in the bound.
    void Enqueue(std::string bytes, bool isLine, bool isReading) {
        queuedBytes += bytes.size();
        out.push_back({std::move(bytes), isLine, isReading});
        // The oldest whole replies go first; a chunk already on its way stays.
        auto it = out.begin();
        if (outOffset > 0) ++it;
        // The newest chunk is never dropped, so a single chunk larger than kMaxOutput still goes
        // out. Only lines count as dropped; binary noise goes silently. E.g. with 4000 bytes
        // waiting and a 200-byte line added, the oldest chunks go until 4096 or fewer remain.
        while (queuedBytes - outOffset > kMaxOutput && it != out.end() && std::next(it) != out.end()) {
            queuedBytes -= it->bytes.size();
            if (it->isLine) ++counters.linesDropped;
            it = out.erase(it);
        }
    }

    // Every queued reading goes except one already partly written, which must finish so the peer
    // sees no torn line; these removals are not counted as dropped.
    void DropQueuedReadings() {
        for (auto it = out.begin(); it != out.end();) {
            const bool started = it == out.begin() && outOffset > 0;
            if (it->isReading && !started) {
                queuedBytes -= it->bytes.size();
                it = out.erase(it);
            } else {
                it = std::next(it);
            }
        }
    }

    // One line as the board sends it, with the faults that come before it.
    void SendLine(std::string line, bool isReading) {
        // A silent board, or one about to hang up, sends nothing at all, replies included.
        if (options.silent || hangingUp) return;
        // Only readings are refused here, once more than kMaxQueued bytes wait unsent; replies are
        // bounded only by Enqueue.
        if (isReading && Queued() > kMaxQueued) {  // nobody reads: the board's buffer overflows
            ++counters.linesDropped;
            return;
        }
        // linesQueued counts replies and readings alike, so the fault cadences and the hang-up
        // count run over both. E.g. garbageEvery 3 puts a garbled line before every third line.
        ++linesQueued;
        if (options.garbageEvery > 0 && linesQueued % static_cast<std::uint64_t>(options.garbageEvery) == 0)
            Enqueue("#?! garbled @@ line ~~ " + std::to_string(linesQueued) + "\n", true, false);
        if (options.binaryNoiseEvery > 0 && linesQueued % static_cast<std::uint64_t>(options.binaryNoiseEvery) == 0) {
            std::string noiseBytes;
            // Between 1 and 16 random bytes, then a NUL and 0xFF; queued as neither line nor
            // reading, so the counters never see it.
            const int n = 1 + static_cast<int>(rng() % 16);
            for (int i = 0; i < n; ++i) noiseBytes += static_cast<char>(rng() & 0xFF);
            noiseBytes += '\0';
            noiseBytes += '\xFF';
            Enqueue(std::move(noiseBytes), false, false);
        }
        // Through short-circuiting, readingsQueued advances only while longLineEvery is set; the
        // stretched reading keeps its checksum trailer, with 280 tildes between it and the line
        // feed.
        if (isReading && options.longLineEvery > 0 &&
            ++readingsQueued % static_cast<std::uint64_t>(options.longLineEvery) == 0) {
            line.pop_back();  // the line feed
            line += std::string(280, '~') + "\n";
        }
        Enqueue(std::move(line), true, isReading);
        // Once linesQueued reaches hangUpAfterLines, the line just queued is the last; Run hangs
        // up when the queue has drained.
        if (options.hangUpAfterLines > 0 && linesQueued >= static_cast<std::uint64_t>(options.hangUpAfterLines))
            hangingUp = true;
    }

    // Writes what the line takes now; with a byte gap, one byte when due.
    void Flush(Clock::time_point now) {
        while (!out.empty()) {
            auto& chunk = out.front();
            std::size_t want = chunk.bytes.size() - outOffset;
            // With a byte gap, one byte goes per gap and the call returns after it, so Run's
            // wake-ups pace the line; e.g. byteGapMs 10 spreads a 30-byte line over about 300 ms.
            if (options.byteGapMs > 0) {
                if (now < nextByteAt) return;
                want = 1;
            }
            const ssize_t n = ::write(master, chunk.bytes.data() + outOffset, want);
            if (n <= 0) return;  // the terminal is full (EAGAIN) or gone
            // A short write leaves outOffset mid-chunk, and the next call resumes there.
            outOffset += static_cast<std::size_t>(n);
            if (options.byteGapMs > 0) nextByteAt = now + std::chrono::milliseconds(options.byteGapMs);
            if (outOffset < chunk.bytes.size()) {
                if (options.byteGapMs > 0) return;
                continue;
            }
            // Counters move only when a chunk is wholly written, and cv is notified so that
            // WaitForLines sees it.
            if (chunk.isLine) ++counters.linesSent;
            if (chunk.isReading) ++counters.readingsSent;
            queuedBytes -= chunk.bytes.size();
            out.pop_front();
            outOffset = 0;
            cv.notify_all();
            if (options.byteGapMs > 0) return;
        }
    }

    // ---- receiving (callers hold mu)

    void Receive(const char* data, std::size_t n) {
        // A CR ends a frame and is not kept in it; a line feed in mid-frame is kept like any other
        // byte.
        for (std::size_t i = 0; i < n; ++i) {
            const char c = data[i];
            if (c == '\r') {
                Frame(std::move(frame));
                frame.clear();
            } else if (c == '\n' && frame.empty()) {
                // A line feed after a CR (a terminal typing CR LF) starts no frame.
            } else if (frame.size() < kMaxFrame) {
                frame += c;
            } else {
                Frame(std::move(frame));  // too long: rejected, and reading starts afresh
                // The byte that overflowed is not kept; the next one begins a new frame.
                frame.clear();
            }
        }
    }

    // Accepted only when the frame starts with "$AC", has a command letter (star at 4 or later),
    // and ends in '*' and exactly two hex digits equal to Checksum of everything before the '*'.
    // E.g. "$ACT*" plus two digits is 7 long with the star at 4.
    void Frame(std::string text) {
        const auto star = text.rfind('*');
        std::uint32_t sum = 0;
        const bool ok = star != std::string::npos && text.size() - star == 3 && text.compare(0, 3, "$AC") == 0 &&
                        star >= 4 && ParseHex(std::string_view(text).substr(star + 1), sum) &&
                        sum == Checksum(std::string_view(text).substr(0, star));
        // Every frame is logged and kept, accepted or not; only the last kKeptFrames stay for
        // Frames().
        if (log) {
            log << text << (ok ? "" : "    (ignored)") << '\n';
            log.flush();
        }
        frames.push_back(text);
        if (frames.size() > kKeptFrames) frames.pop_front();
        if (ok) {
            ++counters.framesAccepted;
            // Command gets the text before the '*', so body[3] is the letter and the rest is its
            // argument.
            Command(text.substr(0, star));
        } else {
            ++counters.framesRejected;
        }
        // Wakes WaitForFrames, which counts accepted and rejected frames alike.
        cv.notify_all();
    }

    // Unknown letters, and arguments that do not parse, leave the registers as they were and send
    // nothing.
    void Command(const std::string& body) {
        const char letter = body[3];
        const std::string_view arg = std::string_view(body).substr(4);
        std::uint32_t value = 0;
        const auto now = Clock::now();
        switch (letter) {
        case 'V':
            // An identification request ends any reporting left over from a
            // session that ended without "$ACT", so the reply is the first
            // line that follows.
            registers.reporting = false;
            DropQueuedReadings();
            SendLine(options.handshakeText ? *options.handshakeText + "\n" : std::string("$VELK RGBC colour sensor board\n"),
                     false);
            SendLine("MODEL RGBC-4 (simulated)\n", false);
            SendLine("FIRMWARE 1.00\n", false);
            break;
        case 'S': {
            int period = std::max(1, options.defaultPeriodMs);
            if (!arg.empty()) {
                // Without an argument the default period is used; a bad hex argument drops the
                // whole command, reporting included. E.g. "$ACS3E8" reports every 1000 ms, the
                // first reading one period from now; values clamp to 1..60000.
                if (!ParseHex(arg, value)) break;
                period = static_cast<int>(std::clamp<std::uint32_t>(value, 1, 60000));
            }
            registers.periodMs = period;
            registers.reporting = true;
            nextReading = now + std::chrono::milliseconds(period);
            break;
        }
        case 'T':
            registers.reporting = false;
            break;
        case 'R':
            // The reply shows the registers as they are when the command arrives.
            SendLine(ParameterLine(), false);
            break;
        case 'W': {
            unsigned f[8];
            char tail = 0;
            const std::string args(arg);
            // Exactly eight hex fields: with anything after the eighth, %c matches and sscanf
            // returns 9, and with fewer fields it returns less, so the command is ignored either
            // way.
            if (std::sscanf(args.c_str(), "%x,%x,%x,%x,%x,%x,%x,%x%c", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6],
                            &f[7], &tail) != 8)
                break;
            // The registers are 4 and 10 bits wide.
            for (std::size_t c = 0; c < 4; ++c) {
                // Wider values are clamped, not masked: a cap of 1F becomes 15.
                registers.cap[c] = std::min(f[c], 15u);
                registers.integration[c] = std::min(f[4 + c], 1023u);
            }
            break;
        }
        case 'H':
            // Full gain with offsets cleared; reporting and the LED level stay as they are.
            registers.cap = {15, 15, 15, 15};
            registers.integration = {1023, 1023, 1023, 1023};
            registers.offset = {0, 0, 0, 0};
            registers.offsetMode = false;
            break;
        case 'O':
            // Only the exact arguments "00" and "01" change the mode.
            if (arg == "00") registers.offsetMode = false;
            if (arg == "01") registers.offsetMode = true;
            break;
        case 'L':
            // The LED level clamps at 255, e.g. "1FF" gives 255.
            if (ParseHex(arg, value)) registers.ledLevel = std::min(value, 255u);
            break;
        default:
            break;
        }
    }

    // ---- the loop

    void Run() {
        // Each pass works out when it next has to act, waits in ppoll for input, room to write, a
        // stop or that time, then does the due work under the lock.
        char buf[512];
        while (!stopRequested.load()) {
            auto now = Clock::now();
            // The wait is at most one second; a due reading, a due byte under a byte gap, or a
            // pending hang-up shortens it.
            Clock::time_point wakeAt = now + std::chrono::seconds(1);
            bool wantWrite = false;
            {
                std::lock_guard lock(mu);
                if (registers.reporting && !options.silent) wakeAt = std::min(wakeAt, nextReading);
                if (!out.empty()) {
                    // With a byte gap the timer paces writing, so POLLOUT is not asked for;
                    // without one the loop waits for the terminal to have room.
                    if (options.byteGapMs > 0)
                        wakeAt = std::min(wakeAt, nextByteAt);
                    else
                        wantWrite = true;
                }
                // While hanging up with nothing left to send, the loop checks the peer's input
                // queue every 5 ms.
                if (hangingUp && out.empty()) wakeAt = std::min(wakeAt, now + std::chrono::milliseconds(5));
            }
            pollfd fds[2] = {{master, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}, {wake, POLLIN, 0}};
            auto wait = std::max(Clock::duration::zero(), wakeAt - now);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            // A signal (EINTR) just starts another pass; any other poll error ends the loop.
            if (::ppoll(fds, 2, &ts, nullptr) < 0 && errno != EINTR) break;
            if ((fds[1].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                (void)!::read(wake, &count, sizeof count);  // so that a restarted loop waits again
            }
            // Checked before taking the lock, so that a stop does not first do the pass's work.
            if (stopRequested.load()) break;

            std::lock_guard lock(mu);
            now = Clock::now();
            if ((fds[0].revents & POLLIN) != 0) {
                // Reads until the non-blocking descriptor has nothing more or the far end is
                // closed.
                for (;;) {
                    const ssize_t n = ::read(master, buf, sizeof buf);
                    if (n <= 0) break;
                    Receive(buf, static_cast<std::size_t>(n));
                }
            }
            // At most one reading per pass.
            if (registers.reporting && !options.silent && now >= nextReading) {
                SendLine(ReadingLine(now), true);
                // Advancing from the due time keeps the cadence; after a stall the schedule
                // restarts from now rather than sending the missed readings in a burst. E.g.
                // period 100, due at t, now t+350: t+100 is past, so the next is due at now+100,
                // t+450.
                nextReading += std::chrono::milliseconds(registers.periodMs);
                if (nextReading < now) nextReading = now + std::chrono::milliseconds(registers.periodMs);
            }
            Flush(now);
            // Hanging up ends the loop, and with it the thread.
            if (hangingUp && out.empty() && HangUpNow(now)) break;
        }
    }

    // After the last line is out, wait (a little) until the program has read
    // it, so that it sees every line before the hang-up. The terminal takes
    // written bytes in a moment later, so an empty input queue counts only
    // once the bytes have been seen there, or after a settling time.
    bool HangUpNow(Clock::time_point now) {
        // The first call starts the clock; hangUpSince at its zero value means no hang-up has
        // begun.
        if (hangUpSince == Clock::time_point{}) hangUpSince = now;
        int pending = 0;
        // FIONREAD on the terminal end gives the bytes the program has not yet read; if it fails,
        // the queue counts as drained.
        const bool known = ::ioctl(slave, FIONREAD, &pending) == 0;
        if (known && pending > 0) hangUpSeenPending = true;
        const auto waited = now - hangUpSince;
        const bool drained = !known || (pending == 0 && (hangUpSeenPending || waited >= kHangUpSettle));
        // E.g. the program reads slowly: 40 pending bytes are seen, and the board waits until 0
        // remain; a program that never reads is hung up on after kHangUpDrainLimit.
        if (!drained && waited < kHangUpDrainLimit) return false;
        ::close(master);  // the far end sees the hang-up
        master = -1;
        // Waiters on cv see hungUp set.
        counters.hungUp = true;
        cv.notify_all();
        return true;
    }

    // One queued write: isLine counts it in linesSent and linesDropped, and isReading lets
    // DropQueuedReadings and the backlog check single it out.
    struct Chunk {
        std::string bytes;
        bool isLine;
        bool isReading;
    };

    BoardOptions options;
    // The board's end of the pseudo-terminal, which all output goes to and all input comes from;
    // -1 while closed and after the hang-up.
    int master = -1;
    int slave = -1;
    int wake = -1;
    // The terminal end's device name, as DevicePath returns it and the link points to it.
    std::string path;
    bool linked = false;  // the link is ours to remove
    std::thread thread;
    // Atomic because RequestStop may come from any thread while Run reads it without the lock.
    std::atomic<bool> stopRequested{false};

    // Run takes it for each pass's work, and the public accessors for their copies.
    mutable std::mutex mu;
    mutable std::condition_variable cv;
    BoardRegisters registers;
    BoardCounters counters;
    // The last kKeptFrames frames received, oldest first.
    std::deque<std::string> frames;
    // The frame being collected, up to the next CR.
    std::string frame;
    std::deque<Chunk> out;
    // Bytes of out.front() already written.
    std::size_t outOffset = 0;
    std::size_t queuedBytes = 0;  // in out, sent part included
    std::uint64_t linesQueued = 0;
    std::uint64_t readingsQueued = 0;
    bool hangingUp = false;
    Clock::time_point hangUpSince{};
    // Set once bytes were seen in the terminal's queue, after which an empty queue means the
    // program has read them.
    bool hangUpSeenPending = false;
    Clock::time_point start = Clock::now();
    // Set by each "S" command to one period after it, then advanced by Run.
    Clock::time_point nextReading{};
    Clock::time_point nextByteAt{};
    std::mt19937_64 rng;
    // Standard normal; ReadingLine scales it by options.noise.
    std::normal_distribution<double> noise{0.0, 1.0};
    std::ofstream log;
};

SimulatedBoard::SimulatedBoard(BoardOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
SimulatedBoard::~SimulatedBoard() = default;

// Opening first lets a caller learn DevicePath before starting; Start then finds the terminal open
// and reuses it.
bool SimulatedBoard::Open(std::string* error) { return impl_->Open(error); }
const std::string& SimulatedBoard::DevicePath() const { return impl_->path; }

// Starting a running board does nothing and returns true; stopRequested is cleared so that a board
// stopped earlier runs again.
bool SimulatedBoard::Start() {
    if (impl_->thread.joinable()) return true;
    if (!Open(nullptr)) return false;
    impl_->stopRequested.store(false);
    // The thread captures this, so the SimulatedBoard must outlive it; Stop or the destructor of
    // Impl joins it.
    impl_->thread = std::thread([this] { impl_->Run(); });
    return true;
}

// A board that is not running is left alone; otherwise the thread is woken and joined, and the
// terminal stays open.
void SimulatedBoard::Stop() {
    if (!impl_->thread.joinable()) return;
    impl_->RequestStop();
    impl_->thread.join();
}

// Runs the loop on the calling thread until RequestStop from another thread, a poll error or the
// hang-up; returns at once if Open fails.
void SimulatedBoard::Run() {
    if (Open(nullptr)) impl_->Run();
}

void SimulatedBoard::RequestStop() { impl_->RequestStop(); }

// A copy taken under the lock, oldest frame first.
std::vector<std::string> SimulatedBoard::Frames() const {
    std::lock_guard lock(impl_->mu);
    return {impl_->frames.begin(), impl_->frames.end()};
}

BoardCounters SimulatedBoard::Counters() const {
    std::lock_guard lock(impl_->mu);
    return impl_->counters;
}

BoardRegisters SimulatedBoard::Registers() const {
    std::lock_guard lock(impl_->mu);
    return impl_->registers;
}

// Counts accepted and rejected frames since the board was made; false when the count is not
// reached within timeoutMs.
bool SimulatedBoard::WaitForFrames(std::size_t count, int timeoutMs) const {
    std::unique_lock lock(impl_->mu);
    return impl_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return impl_->counters.framesAccepted + impl_->counters.framesRejected >= count; });
}

// Lines count once wholly written to the terminal, not when queued.
bool SimulatedBoard::WaitForLines(std::uint64_t count, int timeoutMs) const {
    std::unique_lock lock(impl_->mu);
    return impl_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return impl_->counters.linesSent >= count; });
}

// The noiseless model at this moment, to compare with readings that carry noise.
std::array<double, 4> SimulatedBoard::ModelLevels() const {
    std::lock_guard lock(impl_->mu);
    return impl_->Levels(Clock::now());
}

}  // namespace velk::sim
