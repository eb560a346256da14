// SPDX-License-Identifier: MIT
#include "settings/profile.h"
#include "settings/profile_lines.h"
#include "settings/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace velk {
using namespace profile_lines;
namespace {

// Larger files are not profiles.
constexpr std::size_t kMaxProfileSize = 1 << 20;

// Gives each temporary name a fresh suffix within the process; together with the process id it
// keeps two writes, in one process or two, from choosing the same name first. It is atomic so that
// threads writing at once still get different numbers.
std::atomic<unsigned> tempCounter{0};

// Missing is reported only when open fails with ENOENT, so a caller can tell a profile not yet
// written from one it must leave alone.
enum class ReadResult { Ok, Missing, Unreadable };

ReadResult ReadWholeFile(const std::filesystem::path& path, std::string& text) {
    text.clear();
    // O_NONBLOCK keeps the open from hanging on a FIFO put in the profile's place; the fstat below
    // then refuses it as not a regular file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::Unreadable;
    // The size is checked before reading and again after each chunk, because the file can grow
    // while it is being read.
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxProfileSize) return ReadResult::Unreadable;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::Unreadable;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > kMaxProfileSize) return ReadResult::Unreadable;
    }
    // An INI file is text: a NUL byte means this is something else.
    if (text.find('\0') != std::string::npos) return ReadResult::Unreadable;
    return ReadResult::Ok;
}

// A write may take fewer bytes than asked, so the loop continues from where it stopped. On failure
// errno is left as write set it, for the caller to report.
bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Always returns false, so callers can write "return Refuse(...)". Without a why pointer the
// reason is lost unless tellTheUser asks for it on standard error.
bool Refuse(std::string* why, std::string reason, bool tellTheUser = false) {
    if (why != nullptr)
        *why = std::move(reason);
    else if (tellTheUser)
        std::fprintf(stderr, "velk: %s\n", reason.c_str());
    return false;
}

// Replaces `path` with `text` through a temporary file beside it, so that
// readers see the old file or the new one, never a part.
bool ReplaceFile(const std::filesystem::path& path, const std::string& text, const struct stat* old, std::string* why) {
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string tempName;
    UniqueFd fd(-1);
    // O_EXCL makes an existing name, even a symbolic link, fail with EEXIST instead of being
    // reused; only that error tries the next name, up to 100 of them.
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        tempName = (dir / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                           std::to_string(tempCounter++)))
                       .string();
        // A new profile gets 0666 less the umask; an old one keeps its mode.
        fd = UniqueFd(::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666));
        if (fd.get() < 0 && errno != EEXIST)
            return Refuse(why, "cannot write in " + dir.string() + ": " + std::strerror(errno));
    }
    if (fd.get() < 0) return Refuse(why, "no free temporary name in " + dir.string());
    bool written = true;
    if (old != nullptr) {
        // The mask 07777 copies the permission bits together with the setuid, setgid and sticky
        // bits; a failure here counts as a failed write.
        written = ::fchmod(fd.get(), old->st_mode & 07777) == 0;
        // Root editing another user's profile leaves it theirs; for anyone
        // else the owner is already right or cannot be set.
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) (void)!::fchown(fd.get(), old->st_uid, old->st_gid);
    }
    // The data is flushed before the rename, so the name never points at a file whose contents are
    // not yet on disk.
    written = written && WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0;
    // Saved because close and rename may overwrite errno before the message is built.
    const int err = errno;
    // release() hands the descriptor over, so UniqueFd does not close it a second time.
    const bool closed = ::close(fd.release()) == 0;
    if (!written || !closed || ::rename(tempName.c_str(), path.c_str()) != 0) {
        // The rename's errno is used only when writing and closing succeeded. For example, a full
        // disk makes WriteAll fail with ENOSPC, so failure takes the saved err.
        const int failure = written && closed ? errno : err;
        ::unlink(tempName.c_str());
        return Refuse(why, "cannot write " + path.string() + ": " + std::strerror(failure));
    }
    // Make the rename itself durable.
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure to open or flush the directory is ignored: the file has already been replaced.
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
    return true;
}

bool EditFile(const std::filesystem::path& requested, std::string_view section, std::string_view key,
              std::optional<std::string_view> value, std::string* why) {
    std::filesystem::path path = requested;
    if (!path.has_filename()) return Refuse(why, "no file name in " + path.string());

    struct stat st {};
    // lstat sees a symbolic link as itself rather than as the file it leads to.
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return Refuse(why, "cannot reach " + path.string() + ": " + std::strerror(errno));
    const bool linked = exists && S_ISLNK(st.st_mode);
    if (linked) {
        // The link is the user's: write the file it leads to, but only when
        // that is a profile already; never turn a script or a document into one.
        std::error_code ec;
        // canonical follows every link in the chain; a dangling link ends here with an error.
        const auto target = std::filesystem::canonical(path, ec);
        if (ec)
            return Refuse(why, "not writing the profile " + path.string() + ": it is a symbolic link to nothing (" +
                                   ec.message() + ")", true);
        if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Refuse(why, "not writing the profile " + path.string() + ": it is a symbolic link to " +
                                   target.string() + ", which is not a regular file", true);
        // From here on the target is edited, so the temporary file is made beside it and the
        // rename replaces the target while the link stays as it was.
        path = target;
    } else if (exists && !S_ISREG(st.st_mode)) {
        return Refuse(why, path.string() + " is not a regular file");
    }

    std::string text;
    switch (ReadWholeFile(path, text)) {
    case ReadResult::Missing:
        // The target was there at the stat but had gone by the open.
        if (linked) return Refuse(why, "the file behind " + requested.string() + " went away", true);
        exists = false;
        break;
    case ReadResult::Unreadable:
        // A directory, a device or an unreadable file is not ours to replace.
        return Refuse(why, "cannot read " + path.string() + (linked ? ", the file behind the profile's link" : ""),
                      linked);
    case ReadResult::Ok:
        break;
    }
    if (linked && !IsProfileText(text))
        return Refuse(why, "not writing the profile " + requested.string() + ": it is a symbolic link to " +
                               path.string() + ", which is not a profile", true);

    const auto edited = EditProfileText(text, section, key, value);
    if (!edited) return Refuse(why, "cannot write the entry as a line of a profile");
    // When the edit changes nothing, nothing is written, so the file and its modification time
    // stay untouched.
    if (exists && *edited == text) return true;
    if (!exists && !value) return true;  // nothing to remove
    if (!exists) {
        std::error_code ec;
        const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        std::filesystem::create_directories(dir, ec);
        if (ec) return Refuse(why, "cannot make " + dir.string() + ": " + ec.message());
    }
    // For an existing file st holds the stat of the file being replaced (for a link, the target's,
    // taken at the second stat), so its mode and owner are kept.
    return ReplaceFile(path, *edited, exists ? &st : nullptr, why);
}

}  // namespace

std::filesystem::path ProfilePath(std::string_view exeTitle) {
    std::filesystem::path dir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg != '\0') {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset the path becomes the relative ".config/<exeTitle>.INI".
        dir = std::filesystem::path(home != nullptr ? home : "") / ".config";
    }
    return dir / (std::string(exeTitle) + ".INI");
}

// The entries are kept in one flat list in file order, so that the first match in GetString is the
// first entry with that key among all sections of that name.
struct Profile::Data {
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    std::vector<Entry> entries;  // in file order

    void Load(std::string_view text) {
        const std::vector<Line> lines = Parse(text);
        for (const Line& line : lines) {
            // Entries above the first section (section < 0) belong to none and cannot be looked
            // up.
            if (line.kind != Kind::Entry || line.section < 0) continue;
            // line.section indexes the section's header line in lines, which supplies the section
            // name.
            entries.push_back({std::string(lines[static_cast<std::size_t>(line.section)].name), std::string(line.name),
                               std::string(line.value)});
        }
    }
};

Profile::Profile() : data_(std::make_unique<Data>()) {}

Profile::Profile(const std::filesystem::path& path) : Profile() {
    std::string text;
    // Any result other than Ok, including a missing file, leaves the profile empty.
    if (ReadWholeFile(path, text) == ReadResult::Ok) data_->Load(text);
}

Profile Profile::FromText(std::string_view text) {
    Profile profile;
    // Text with a NUL byte gives an empty profile, as ReadWholeFile would for such a file.
    if (text.find('\0') == std::string_view::npos) profile.data_->Load(text);
    return profile;
}

Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(Profile&&) noexcept = default;
Profile::~Profile() = default;

std::optional<std::string> Profile::GetString(std::string_view section, std::string_view key) const {
    // data_ is null only in a profile that has been moved from; it finds nothing.
    if (!data_) return std::nullopt;
    for (const auto& entry : data_->entries)
        if (SameName(entry.section, section) && SameName(entry.key, key)) return entry.value;
    return std::nullopt;
}

std::string Profile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
    // An empty value is found, so it is returned in place of the fallback.
    return GetString(section, key).value_or(std::string(fallback));
}

bool WriteString(const std::filesystem::path& path, std::string_view section, std::string_view key,
                 std::string_view value, std::string* why) {
    return EditFile(path, section, key, value, why);
}

bool DeleteKey(const std::filesystem::path& path, std::string_view section, std::string_view key, std::string* why) {
    // A null value makes EditProfileText remove every line of the key in the sections of that
    // name.
    return EditFile(path, section, key, std::nullopt, why);
}

}  // namespace velk
