// SPDX-License-Identifier: MIT
#include "device/serial_port.h"

#include "device/serial_devices.h"

#include "device/port_claim.h"
#include "device/port_map.h"
#include "settings/unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <mutex>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velk {
namespace {

using Clock = std::chrono::steady_clock;

// Asked again this soon after a read emptied the queue, the line reader
// waits before it reads.
constexpr auto kJustDrained = std::chrono::milliseconds(1);
// A write that cannot hand a single byte to the driver for this long has a
// dead far end (a serial line at 38400 bit/s drains 1024 bytes in 0.3 s);
// without a limit the window would hang for good.
constexpr auto kWriteStall = std::chrono::seconds(2);

timespec ToTimespec(Clock::duration d) {
    if (d < Clock::duration::zero()) d = Clock::duration::zero();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto nsecs = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
    return timespec{static_cast<time_t>(secs.count()), static_cast<long>(nsecs.count())};
}

// ppoll on one descriptor until the deadline; EINTR recomputes the wait.
// Returns the revents (0 on time-out) or -1 on an error.
int WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const timespec ts = ToTimespec(deadline - Clock::now());
        const int r = ::ppoll(&p, 1, &ts, nullptr);
        if (r > 0) return p.revents;
        if (r == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

// What to do about EACCES on `path`, from the group and mode of its node.
std::string PermissionAdviceFor(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return PermissionAdvice(path, {}, false);
    std::vector<char> buf(4096);
    group gr{};
    group* result = nullptr;
    while (::getgrgid_r(st.st_gid, &gr, buf.data(), buf.size(), &result) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    const std::string name = result != nullptr ? std::string(result->gr_name) : std::to_string(st.st_gid);
    return PermissionAdvice(path, st.st_gid == 0 ? "root" : name,
                            (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP));
}

PortHandle Fail(OpenError* error, OpenFailure category, const std::string& path, int err, std::string reason) {
    if (error != nullptr) {
        error->category = category;
        error->devicePath = path;
        error->error = err;
        error->reason = std::move(reason);
    }
    return INVALID_HANDLE_VALUE;
}

PortHandle FailErrno(OpenError* error, const std::string& path, int err, const char* step) {
    const std::string what = std::string(step) + " " + path + ": " + std::strerror(err);
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return Fail(error, OpenFailure::Absent, path, err, "no device at " + path + " (" + std::strerror(err) + ")");
    case EBUSY:
    case EWOULDBLOCK:
        return Fail(error, OpenFailure::Busy, path, err, path + " is in use by another program");
    case EACCES:
    case EPERM: {
        return Fail(error, OpenFailure::Permission, path, err, what + "; " + PermissionAdviceFor(path));
    }
    case ENOTTY:
    case EISDIR:
        return Fail(error, OpenFailure::NotATerminal, path, err, path + " is not a terminal");
    default:
        return Fail(error, OpenFailure::IoError, path, err, what);
    }
}

// Bytes taken from the terminal ahead of the reader that asked for one: a
// line costs one read(2), not one per byte. They count as still queued, so a
// purge drops them too.
struct ReadAhead {
    std::array<char, 512> bytes{};
    std::size_t begin = 0;
    std::size_t end = 0;
    // When a read last took less than it could: the terminal's queue was
    // empty then.
    std::chrono::steady_clock::time_point drainedAt{};
    bool lineEnded = false;  // the last byte handed out was a line feed

    [[gnu::hot]] std::size_t Take(void* out, std::size_t count) {
        const std::size_t n = std::min(count, end - begin);
        std::memcpy(out, bytes.data() + begin, n);
        begin += n;
        if (n > 0) lineEnded = static_cast<const char*>(out)[n - 1] == '\n';
        return n;
    }
    void Clear() { begin = end = 0; }
};

// What we must give back when we let a port go: the line settings found at
// open and our lock file; and what was read ahead on it. Kept per descriptor
// so that the handle stays a plain descriptor for its callers.
struct Claim {
    termios found{};
    std::filesystem::path lockFile;
    pid_t owner = ::getpid();  // a forked child that exits gives back nothing of its parent's
    ReadAhead ahead;
};

class Claims {
public:
    static Claims& Get() {
        static Claims claims;
        static const bool atExit = (std::atexit([] { Get().ReleaseAll(); }), true);
        (void)atExit;
        return claims;
    }
    void Add(int fd, Claim claim) {
        std::lock_guard lock(mutex_);
        claims_[fd] = std::move(claim);
    }
    // Nodes of the map stay put until their port is closed, and a port is
    // read by one thread at a time. nullptr for a descriptor we did not open.
    [[gnu::hot]] ReadAhead* AheadOf(int fd) {
        std::lock_guard lock(mutex_);
        const auto it = claims_.find(fd);
        return it == claims_.end() ? nullptr : &it->second.ahead;
    }
    std::optional<Claim> Take(int fd) {
        std::lock_guard lock(mutex_);
        const auto it = claims_.find(fd);
        if (it == claims_.end()) return std::nullopt;
        Claim claim = std::move(it->second);
        claims_.erase(it);
        return claim;
    }
    // A program that ends without closing its port still leaves the line as
    // it found it and no lock behind.
    void ReleaseAll() {
        std::map<int, Claim> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(claims_);
        }
        for (auto& [fd, claim] : all)
            if (claim.owner == ::getpid()) GiveBack(fd, claim);
    }
    static void GiveBack(int fd, const Claim& claim);

private:
    std::mutex mutex_;
    std::map<int, Claim> claims_;
};

// A UART still sending our last command when its speed changes garbles it:
// let what is queued go out first, but never wait long on a stuck line.
void WaitForOutput(int fd) {
    constexpr auto kDrainLimit = std::chrono::milliseconds(500);
    const auto deadline = Clock::now() + kDrainLimit;
    int queued = 0;
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline) {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

void Claims::GiveBack(int fd, const Claim& claim) {
    WaitForOutput(fd);
    (void)::tcsetattr(fd, TCSANOW, &claim.found);
    ReleaseLock(claim.lockFile);
}

}  // namespace

PortHandle OpenDevice(const std::string& path, OpenError* error) {
    if (error != nullptr) *error = OpenError{};
    // Non-blocking: a port with modem control must not wait for a carrier,
    // and every read and write waits with poll() on a deadline anyway.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return FailErrno(error, path, errno, "cannot open");

    // A mapping to a regular file or a pipe must never receive commands.
    if (!::isatty(fd.get())) return FailErrno(error, path, ENOTTY, "cannot use");

    // flock is what keeps out a second opener running as root.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return FailErrno(error, path, errno, "cannot lock");
    }
    // A serial node without a UART behind it opens but does nothing: fail at
    // once, as an absent port does (and before the look for other holders,
    // which costs more).
    serial_struct serial{};
    if (::ioctl(fd.get(), TIOCGSERIAL, &serial) == 0 && serial.type == PORT_UNKNOWN)
        return Fail(error, OpenFailure::Absent, path, ENODEV, "no hardware behind " + path);
    // Nothing is written and nothing set until we know that nobody else uses
    // the terminal: an exclusive holder lets root in, a UUCP lock and a
    // plain open stop no one. The exclusive flag belongs to the terminal and
    // outlives a holder that did not clear it: it counts only while someone
    // else has the terminal open.
    int exclusive = 0;
    const bool heldExclusively = ::ioctl(fd.get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    auto busy = [&](const PortHolder& holder) {
        Fail(error, OpenFailure::Busy, path, EBUSY,
             path + " is in use by another program: " + holder.Describe() +
                 (heldExclusively ? ", held exclusively" : ""));
        if (error != nullptr)
            error->detail = (holder.command.empty() ? "" : holder.command + ", ") + "PID " + std::to_string(holder.pid);
        return INVALID_HANDLE_VALUE;
    };
    if (const auto holder = LockHolder(path)) return busy(*holder);
    if (const auto holder = OpenHolder(fd.get())) return busy(*holder);

    Claim claim;
    if (::tcgetattr(fd.get(), &claim.found) != 0) {
        const int err = errno;
        if (err == EIO) return Fail(error, OpenFailure::Absent, path, err, "no hardware behind " + path + " (" + std::strerror(err) + ")");
        return FailErrno(error, path, err, "cannot read the settings of");
    }
    // Other programs that honour the convention see us too.
    if (const auto holder = TakeLock(path, &claim.lockFile)) return busy(*holder);
    // Keeps out other non-root openers that do not take the lock; some
    // drivers do not know it.
    (void)::ioctl(fd.get(), TIOCEXCL);
    Claims::Get().Add(fd.get(), std::move(claim));
    return fd.release();
}

void ConfigurePort(PortHandle port) {
    if (port == INVALID_HANDLE_VALUE) return;
    termios tio{};
    if (::tcgetattr(port, &tio) == 0) {
        ::cfmakeraw(&tio);
        // Bytes with line errors and NUL bytes pass unchanged; nothing is
        // translated; no software flow control.
        tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
        tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tio.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
        // 8N1, receiver on, modem lines ignored, no RTS/CTS. HUPCL stays on:
        // DTR and RTS are inactive while we hold the port and should stay so
        // after we let it go.
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL;
        // Reads return at once with what is there; the 10 ms wait is poll's.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, B38400);
        ::cfsetospeed(&tio, B38400);
        (void)::tcsetattr(port, TCSANOW, &tio);
    }
    // DTR and RTS inactive; a pseudo-terminal answers ENOTTY.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(port, TIOCMBIC, &lines);
    // No queue sizes to set: the kernel keeps its own (4 KiB and more per
    // direction, and the line discipline's buffer), enough for what the board
    // sends between two polls.
    (void)::tcflush(port, TCIOFLUSH);
    if (ReadAhead* ahead = Claims::Get().AheadOf(port)) ahead->Clear();
}

[[gnu::hot]] int TakeWaitingBytes(PortHandle port, char* buffer, int count) {
    if (port == INVALID_HANDLE_VALUE || count <= 0 || buffer == nullptr) return 0;
    ReadAhead* ahead = Claims::Get().AheadOf(port);
    if (ahead == nullptr) return 0;
    const char* begin = ahead->bytes.data() + ahead->begin;
    const std::size_t waiting = std::min(static_cast<std::size_t>(count), ahead->end - ahead->begin);
    const void* feed = std::memchr(begin, '\n', waiting);
    const std::size_t n = feed == nullptr ? waiting : static_cast<std::size_t>(static_cast<const char*>(feed) - begin) + 1;
    return static_cast<int>(ahead->Take(buffer, n));
}

int ReadBytes(PortHandle port, void* buffer, int count) {
    if (port == INVALID_HANDLE_VALUE || count <= 0) return 0;
    if (buffer == nullptr) return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    int got = 0;
    if (ReadAhead* ahead = Claims::Get().AheadOf(port))
        got = static_cast<int>(ahead->Take(out, static_cast<std::size_t>(count)));
    const auto deadline = Clock::now() + kReadTimeout;
    bool saidReadable = false;
    while (got < count) {
        // Read first: a byte that is already waiting costs one system call.
        const ssize_t n = ::read(port, out + got, static_cast<std::size_t>(count - got));
        if (n > 0) {
            got += static_cast<int>(n);
            saidReadable = false;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;  // EIO: the far end is gone
        // Readable but nothing to read: end of the line.
        if (n == 0 && saidReadable) return -1;
        // In raw mode with VMIN = VTIME = 0 an empty queue reads 0 like a
        // closed line does; the wait tells them apart.
        const int revents = WaitFor(port, POLLIN, deadline);
        if (revents < 0) return -1;
        if (revents == 0) break;  // time-out: what has arrived is the answer
        // A pulled adapter or a closed far end shows as a hang-up.
        if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return -1;
        saidReadable = true;
    }
    return got;
}

[[gnu::hot]] int ReadByteWithin(PortHandle port, char* c, int attempts, int* used, const ReadInterrupt& interrupt, bool* waited) {
    if (used == nullptr) return kReadFailed;
    *used = attempts;
    if (port == INVALID_HANDLE_VALUE || attempts <= 0) return 0;
    if (c == nullptr) return kReadFailed;
    ReadAhead* ahead = Claims::Get().AheadOf(port);
    if (ahead != nullptr && ahead->Take(c, 1) == 1) {
        *used = 1;
        return 1;
    }
    const auto start = Clock::now();
    if (interrupt.deadline && start >= *interrupt.deadline) {
        *used = 0;
        return kReadExpired;
    }
    if (ahead == nullptr) {
        // A descriptor opened elsewhere: no read-ahead, one plain attempt.
        if (interrupt.wakeFd >= 0) {
            pollfd wake{interrupt.wakeFd, POLLIN, 0};
            if (::poll(&wake, 1, 0) > 0) {
                *used = 0;
                return kReadWoken;
            }
        }
        *used = 1;
        const int n = ReadBytes(port, c, 1);
        if (n == 0 && waited != nullptr) *waited = true;
        return n;
    }
    // Attempts that receive nothing follow each other, 10 ms each: one wait
    // stands for all of them, so a quiet line costs one wake-up per line, not
    // one per attempt.
    const auto last = start + attempts * kReadTimeout;
    const bool cut = interrupt.deadline && *interrupt.deadline < last;
    const auto deadline = cut ? *interrupt.deadline : last;
    const auto spent = [&] {
        const auto timedOut = (Clock::now() - start) / kReadTimeout;
        return static_cast<int>(std::min<decltype(timedOut)>(timedOut, attempts));
    };
    // A caller that asks for the next line right after the queue was emptied
    // (a program that does nothing but read) waits first: a read then would
    // only find nothing. One that comes back later (a window's tick) reads
    // first: its line is usually waiting. Inside a line the rest may already
    // be there, and a read takes it without a wait that could be charged.
    bool readFirst = !ahead->lineEnded || start - ahead->drainedAt >= kJustDrained;
    bool saidReadable = false;
    for (;;) {
        const ssize_t n = readFirst ? ::read(port, ahead->bytes.data(), ahead->bytes.size()) : (errno = EAGAIN, -1);
        readFirst = true;
        if (n > 0) {
            ahead->begin = 0;
            ahead->end = static_cast<std::size_t>(n);
            if (ahead->end < ahead->bytes.size()) ahead->drainedAt = Clock::now();
            ahead->Take(c, 1);
            // The attempts that timed out before the bytes came, and the one
            // that took them. Bytes the terminal had before the last attempt
            // ended belong to this line even when we woke late.
            *used = std::min(spent() + 1, attempts);
            return 1;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return kReadFailed;  // EIO: the far end is gone
        if (n == 0 && saidReadable) return kReadFailed;  // readable but empty: end of the line
        if (waited != nullptr) *waited = true;
        pollfd p[2] = {{port, POLLIN, 0}, {interrupt.wakeFd, POLLIN, 0}};
        const nfds_t watched = interrupt.wakeFd >= 0 ? 2 : 1;
        const timespec ts = ToTimespec(deadline - Clock::now());
        const int r = ::ppoll(p, watched, &ts, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;  // the wait is recomputed
            return kReadFailed;
        }
        if (watched == 2 && p[1].revents != 0) {
            *used = spent();
            return kReadWoken;
        }
        if (r == 0) {
            if (cut) {
                *used = spent();
                return kReadExpired;
            }
            return 0;  // every attempt timed out
        }
        if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return kReadFailed;
        saidReadable = true;
    }
}

int WriteBytes(PortHandle port, const void* buffer, int count) {
    if (port == INVALID_HANDLE_VALUE || count <= 0) return 0;
    if (buffer == nullptr) return -1;
    const auto* in = static_cast<const unsigned char*>(buffer);
    int done = 0;
    auto deadline = Clock::now() + kWriteStall;
    while (done < count) {
        const ssize_t n = ::write(port, in + done, static_cast<std::size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            deadline = Clock::now() + kWriteStall;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return -1;
        const int revents = WaitFor(port, POLLOUT, deadline);
        if (revents <= 0) return -1;  // error, or no progress within the stall limit
        if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return -1;
    }
    return done;
}

int NextByteDescriptor(PortHandle port) {
    if (port == INVALID_HANDLE_VALUE) return -1;
    const ReadAhead* ahead = Claims::Get().AheadOf(port);
    if (ahead != nullptr && ahead->begin < ahead->end) return -1;
    return port;
}

void ClosePort(PortHandle& port) {
    if (port == INVALID_HANDLE_VALUE) return;
    // The line goes back as we found it, whatever ended the link; after a
    // hang-up the terminal is gone and refuses, which is fine.
    if (const auto claim = Claims::Get().Take(port)) Claims::GiveBack(port, *claim);
    // The exclusive flag belongs to the terminal, not to our descriptor: if
    // someone else still holds the terminal (a simulator holding its pseudo-
    // terminal, say), it would keep every later opener out.
    (void)::ioctl(port, TIOCNXCL);
    ::close(port);
    port = INVALID_HANDLE_VALUE;
}

}  // namespace velk
