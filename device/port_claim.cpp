// SPDX-License-Identifier: MIT
#include "device/port_claim.h"

#include "settings/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace velk {
namespace {

// The major numbers of the terminal ends of Unix 98 pseudo-terminals.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

// Reads at most about `limit` bytes: the size is checked before each read, so the text can run up
// to one buffer (511 bytes) past it. A file that cannot be opened reads as empty. O_NONBLOCK keeps
// the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from becoming ours.
std::string ReadSmallFile(const std::string& path, std::size_t limit = 4096) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return {};
    std::string text;
    char buf[512];
    while (text.size() < limit) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        // An interrupted read is retried; any other error or end of file ends the text with what
        // was read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// The name /proc keeps for a process, or empty when it has gone or cannot be read.
std::string CommandOf(pid_t pid) {
    std::string comm = ReadSmallFile("/proc/" + std::to_string(pid) + "/comm", 64);
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
    return comm;
}

// Alive as far as signals tell: EPERM is someone else's live process.
bool Alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

std::optional<pid_t> ParsePid(std::string_view s) {
    // At most nine digits keep the value below 1,000,000,000, so it cannot overflow a 32-bit
    // pid_t.
    if (s.empty() || s.size() > 9) return std::nullopt;
    pid_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // Zero is rejected, so "0" and "000" name no process.
    return v > 0 ? std::optional<pid_t>(v) : std::nullopt;
}

// The index of a pseudo-terminal's terminal end, or -1 for another device.
long PtyIndex(dev_t rdev) {
    // Example: major 137, minor 5 gives (137 - 136) * 256 + 5 = 261, the number that a master's
    // fdinfo gives as tty-index.
    const unsigned maj = major(rdev);
    if (maj < kPtySlaveMajorFirst || maj > kPtySlaveMajorLast) return -1;
    return static_cast<long>((maj - kPtySlaveMajorFirst) * 256u + minor(rdev));
}

// The terminal index that /proc/<pid>/fdinfo/<fd> names for a master side.
long MasterIndex(const std::string& fdinfo) {
    const std::string text = ReadSmallFile(fdinfo);
    // The number follows the 10 characters of "tty-index:"; strtol skips the blanks before it.
    const auto at = text.find("tty-index:");
    if (at == std::string::npos) return -1;
    char* end = nullptr;
    const long v = std::strtol(text.c_str() + at + 10, &end, 10);
    // No digits after the key means no index, which is -1 as for a non-terminal.
    return end == text.c_str() + at + 10 ? -1 : v;
}

bool IsMasterMultiplexer(const std::string& linkTarget) {
    return linkTarget == "/dev/ptmx" || linkTarget == "/dev/pts/ptmx";
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

std::string ReadLink(const std::string& path) {
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Each distinct name only once, in this order: the path as given, its resolved path, then "LCK.."
// and the resolved path's last name. For /dev/serial/by-id/x that resolves to /dev/ttyUSB0, this
// gives LCK..serial_by-id_x, then LCK..ttyUSB0 (the third name repeats it and is dropped).
std::vector<std::string> LockNames(const std::string& devicePath) {
    std::vector<std::string> names;
    auto add = [&](const std::string& n) {
        for (const auto& have : names)
            if (have == n) return;
        names.push_back(n);
    };
    add(LockFileName(devicePath));
    std::error_code ec;
    const auto real = std::filesystem::canonical(devicePath, ec);
    // When the path cannot be resolved, only the name of the path as given is tried.
    if (!ec) {
        add(LockFileName(real.string()));
        add("LCK.." + real.filename().string());
    }
    return names;
}

}  // namespace

std::filesystem::path LockDirectory() {
    const char* env = std::getenv("VELK_LOCK_DIR");
    // An empty variable counts as unset.
    if (env != nullptr && *env != '\0') return env;
    std::error_code ec;
    if (std::filesystem::is_directory("/run/lock", ec)) return "/run/lock";
    return "/var/lock";
}

std::string LockFileName(const std::string& devicePath) {
    std::string name = devicePath;
    // "/dev/pts/3" becomes "pts/3" and then LCK..pts_3. A path outside /dev keeps only its last
    // name, so /tmp/x gives LCK..x.
    if (name.starts_with("/dev/")) name.erase(0, 5);
    else name = std::filesystem::path(name).filename().string();
    for (char& c : name)
        if (c == '/') c = '_';
    return "LCK.." + name;
}

std::optional<pid_t> ReadLockPid(const std::string& content) {
    // An old binary lock: four bytes, the pid in the machine's order.
    if (content.size() == 4 && content.find_first_not_of(" 0123456789\n") != std::string::npos) {
        std::int32_t v = 0;
        std::memcpy(&v, content.data(), sizeof v);
        return v > 0 ? std::optional<pid_t>(v) : std::nullopt;
    }
    // Text form: leading blanks are skipped. For "      1234\n", first is 6 and the digits are
    // "1234".
    const auto first = content.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const auto end = content.find_first_not_of("0123456789", first);
    const std::string_view digits = std::string_view(content).substr(first, end == std::string::npos ? std::string::npos : end - first);
    // The digits must end the content or be followed by a line feed, space or carriage return;
    // "12ab" names no pid.
    if (end != std::string::npos && content[end] != '\n' && content[end] != ' ' && content[end] != '\r')
        return std::nullopt;
    return ParsePid(digits);
}

std::string PortHolder::Describe() const {
    std::string text = command.empty() ? "a process" : command;
    text += " (pid " + std::to_string(pid);
    if (!how.empty()) text += ", by " + how;
    return text + ")";
}

std::optional<PortHolder> LockHolder(const std::string& devicePath) {
    const auto dir = LockDirectory();
    for (const auto& name : LockNames(devicePath)) {
        const auto pid = ReadLockPid(ReadSmallFile((dir / name).string(), 128));
        // A lock without a readable pid, our own lock, or one whose process is gone is passed
        // over, and the next name is tried.
        if (!pid || *pid == ::getpid() || !Alive(*pid)) continue;
        return PortHolder{*pid, CommandOf(*pid), "a lock file"};
    }
    return std::nullopt;
}

std::optional<PortHolder> OpenHolder(int fd) {
    struct stat ours {};
    // Only a character device can be held; anything else has no holder.
    if (::fstat(fd, &ours) != 0 || !S_ISCHR(ours.st_mode)) return std::nullopt;
    // Stays -1 when our terminal is not the terminal end of a pseudo-terminal, so the master test
    // below is skipped.
    const long ptyIndex = PtyIndex(ours.st_rdev);
    const pid_t self = ::getpid();

    Dir proc(::opendir("/proc"));
    if (!proc) return std::nullopt;
    while (const dirent* e = ::readdir(proc.get())) {
        // Entries of /proc that are not numbers are not processes.
        const auto pid = ParsePid(e->d_name);
        if (!pid || *pid == self) continue;
        const std::string base = "/proc/" + std::string(e->d_name);
        Dir fds(::opendir((base + "/fd").c_str()));
        if (!fds) continue;  // gone, or not ours to look at
        bool holdsTerminal = false;
        bool isTheDevice = false;
        while (const dirent* f = ::readdir(fds.get())) {
            if (f->d_name[0] == '.') continue;
            const std::string entry = base + "/fd/" + f->d_name;
            struct stat st {};
            if (::stat(entry.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
            // Same device number: this process has our terminal open.
            if (st.st_rdev == ours.st_rdev) {
                holdsTerminal = true;
            } else if (ptyIndex >= 0 && IsMasterMultiplexer(ReadLink(entry)) &&
                       MasterIndex(base + "/fdinfo/" + f->d_name) == ptyIndex) {
                // A master whose tty-index equals ours is the other end of our terminal, so this
                // process is the device and is never reported; the rest of its descriptors need
                // not be read.
                isTheDevice = true;
                break;
            }
        }
        if (holdsTerminal && !isTheDevice) return PortHolder{*pid, CommandOf(*pid), "an open descriptor"};
    }
    return std::nullopt;
}

std::optional<PortHolder> TakeLock(const std::string& devicePath, std::filesystem::path* taken) {
    if (taken != nullptr) taken->clear();
    std::error_code ec;
    const auto real = std::filesystem::canonical(devicePath, ec);
    const auto dir = LockDirectory();
    // The lock is named after the resolved path when it resolves, the path as given when it does
    // not.
    const auto lockFile = dir / LockFileName(ec ? devicePath : real.string());
    const pid_t self = ::getpid();

    // Written whole under a name of our own, then linked into place: a
    // reader never sees a half-written lock.
    static std::atomic<unsigned> counter{0};
    // The counter keeps two calls from one process from picking the same temporary name; O_EXCL
    // below fails rather than reuse an existing file.
    const auto temp = dir / ("LTMP." + std::to_string(self) + "." + std::to_string(counter++));
    {
        UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (fd.get() < 0) return std::nullopt;  // no lock can be made here
        char line[16];
        // Example: pid 1234 is written as six spaces, "1234" and a line feed, 11 bytes, the form
        // ReadLockPid reads.
        std::snprintf(line, sizeof line, "%10d\n", static_cast<int>(self));
        const std::size_t len = std::strlen(line);
        if (::write(fd.get(), line, len) != static_cast<ssize_t>(len)) {
            ::unlink(temp.c_str());
            return std::nullopt;
        }
    }
    // link fails when the name exists, which makes taking the lock atomic. The second attempt
    // follows the removal of a stale lock; if that also fails, the temporary file is removed and
    // nullopt is returned with nothing taken.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::link(temp.c_str(), lockFile.c_str()) == 0) {
            ::unlink(temp.c_str());
            if (taken != nullptr) *taken = lockFile;
            return std::nullopt;
        }
        // Any error but an existing file means no lock can be made here.
        if (errno != EEXIST) break;
        const auto pid = ReadLockPid(ReadSmallFile(lockFile.string(), 128));
        if (pid && *pid != self && Alive(*pid)) {
            ::unlink(temp.c_str());
            return PortHolder{*pid, CommandOf(*pid), "a lock file"};
        }
        // A stale lock (or an unreadable one, or our own left behind):
        // ours now.
        ::unlink(lockFile.c_str());
    }
    ::unlink(temp.c_str());
    return std::nullopt;
}

void ReleaseLock(const std::filesystem::path& lockFile) {
    if (lockFile.empty()) return;
    // The file is read again, so a lock that another process has taken over since is left in
    // place.
    const auto pid = ReadLockPid(ReadSmallFile(lockFile.string(), 128));
    if (pid && *pid == ::getpid()) ::unlink(lockFile.c_str());
}

}  // namespace velk
