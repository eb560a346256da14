/*
 * Reads and edits INI-style profile files. Parse sorts text into blank, comment, section, entry
 * and odd lines, and keeps byte offsets so that an edit can be spliced into the original text
 * while every other byte stays as it was. Profile loads the entries into a flat list in file
 * order; a lookup ignores ASCII case and takes the first match. WriteString and DeleteKey go
 * through EditFile. EditFile checks the path, reads the whole file, builds the new text with
 * EditProfileText and swaps it in through a temporary file beside it.
 */
#include "platform/profile.h"
#include "platform/unique_fd.h"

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
namespace {

// Larger files are not profiles.
constexpr std::size_t kMaxProfileSize = 1 << 20;

// Together with the process id, keeps temporary names distinct across calls, including calls from
// other threads.
std::atomic<unsigned> tempCounter{0};

constexpr std::string_view kSpace = " \t";

// Returns a view into `s` and copies nothing; the result is empty when every character is one to
// trim.
std::string_view Trim(std::string_view s, std::string_view chars = kSpace) {
    const auto first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(chars);
    return s.substr(first, last - first + 1);
}

// Folds ASCII letters only, so "Window" matches "WINDOW", while bytes outside A-Z, UTF-8 included,
// must be equal.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Odd is a nonblank line that fits no other kind, such as "[x" without a closing bracket or "=v"
// with nothing before the "=".
enum class Kind { Blank, Comment, Section, Entry, Odd };

// One line of the file: where it starts, its content and its line end.
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;  // before the line end ("\n" or "\r\n")
    std::size_t end = 0;         // after the line end
    Kind kind = Kind::Odd;
    std::string_view name;       // the section's or the key's
    std::string_view value;      // an entry's, trimmed
    // Offsets into the whole text, not into the line; EditProfileText uses them to put a new value
    // exactly where the old one stood.
    std::size_t valueBegin = 0;  // an entry's value, as it stands in the line
    std::size_t valueEnd = 0;
    // An index into the vector of lines; -1 for an entry above the first section header.
    int section = -1;            // index of the section line above an entry
};

// The views in the result point into `text`, which must outlive them. The spans from begin to end
// follow one another with no gap, so joining them gives back the text exactly.
std::vector<Line> Parse(std::string_view text) {
    std::vector<Line> lines;
    int section = -1;
    for (std::size_t begin = 0; begin < text.size();) {
        Line line;
        line.begin = begin;
        const std::size_t nl = text.find('\n', begin);
        line.end = nl == std::string_view::npos ? text.size() : nl + 1;
        line.contentEnd = nl == std::string_view::npos ? text.size() : nl;
        // A "\r" ends a line only before "\n"; a lone one at the end of the
        // file is part of the last line.
        if (nl != std::string_view::npos && line.contentEnd > begin && text[line.contentEnd - 1] == '\r')
            --line.contentEnd;
        begin = line.end;

        std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
        // Only the first line loses the byte-order mark, and only for classifying it; the offsets
        // still count the mark, so copied text keeps it.
        if (line.begin == 0 && content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);  // byte-order mark
        const std::string_view trimmed = Trim(content, " \t\r");
        if (trimmed.empty()) {
            line.kind = Kind::Blank;
        } else if (trimmed.front() == ';' || trimmed.front() == '#') {
            line.kind = Kind::Comment;
        } else if (trimmed.front() == '[') {
            // The last "]" closes the name, so "[a]b]" names "a]b" and "[s] ; note" names "s".
            const auto close = trimmed.rfind(']');
            if (close != std::string_view::npos) {
                line.kind = Kind::Section;
                line.name = Trim(trimmed.substr(1, close - 1));
                // The size before the push is this line's own index.
                section = static_cast<int>(lines.size());
            }
        } else if (const auto eq = trimmed.find('='); eq != std::string_view::npos && eq > 0) {
            // Only the first "=" splits the line, so a value may contain more of them; because the
            // test runs on trimmed text, the key is never empty.
            line.kind = Kind::Entry;
            line.name = Trim(trimmed.substr(0, eq));
            line.section = section;
            // Where the value stands in the text: after "=" and its spaces, up
            // to the spaces (or stray "\r") at the end of the line.
            const std::size_t eqAt = static_cast<std::size_t>(trimmed.data() - text.data()) + eq;
            // Example: in "k =  v  " the value runs from "v" to just after it. For "k=   " both
            // ends stop at contentEnd, which gives an empty value at the end of the content.
            std::size_t vb = eqAt + 1;
            while (vb < line.contentEnd && (text[vb] == ' ' || text[vb] == '\t')) ++vb;
            std::size_t ve = line.contentEnd;
            while (ve > vb && (text[ve - 1] == ' ' || text[ve - 1] == '\t' || text[ve - 1] == '\r')) --ve;
            line.valueBegin = vb;
            line.valueEnd = ve;
            line.value = text.substr(vb, ve - vb);
        }
        // Every line is kept, odd ones included, so that edits copy them through unchanged.
        lines.push_back(line);
    }
    return lines;
}

// Compares header names, so an entry under any of several headers with the same name counts.
bool InSection(const std::vector<Line>& lines, const Line& line, std::string_view section) {
    return line.kind == Kind::Entry && line.section >= 0 &&
           SameName(lines[static_cast<std::size_t>(line.section)].name, section);
}

// Index of the entry that a lookup finds, or -1.
int FindEntry(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    // The first match in file order, which is the entry that Profile::GetString reads, so an edit
    // changes the value readers see.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (InSection(lines, lines[i], section) && SameName(lines[i].name, key)) return static_cast<int>(i);
    return -1;
}

// Rejects CR, LF and NUL; the length 3 is needed because a plain literal would stop at its NUL.
bool Writable(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

bool ValidSection(std::string_view s) {
    // A name that is not empty, fits on one line, has no outer spaces or tabs and contains no "]"
    // parses back from "[name]" as the same name.
    return !s.empty() && Writable(s) && Trim(s) == s && s.find(']') == std::string_view::npos;
}

bool ValidKey(std::string_view s) {
    // A leading "[", ";" or "#" would make Parse read the line as a section or a comment, and an
    // "=" would split the key in the wrong place.
    return !s.empty() && Writable(s) && Trim(s) == s && s.find('=') == std::string_view::npos && s.front() != '[' &&
           s.front() != ';' && s.front() != '#';
}

// The line end the file uses most often at its start: that of its first line.
std::string_view FileLineEnd(std::string_view text) {
    // Only the first line decides; an empty file, or one with no newline, gets "\n".
    const auto nl = text.find('\n');
    if (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') return "\r\n";
    return "\n";
}

// Empty for a last line that has no newline.
std::string_view LineEndOf(std::string_view text, const Line& line) {
    return text.substr(line.contentEnd, line.end - line.contentEnd);
}

enum class ReadResult { Ok, Missing, Unreadable };

ReadResult ReadWholeFile(const std::filesystem::path& path, std::string& text) {
    text.clear();
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat check below then
    // rejects anything that is not a regular file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // Only ENOENT counts as Missing, which lets EditFile create a new file; any other failure to
    // open is Unreadable.
    if (fd.get() < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::Unreadable;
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
        // Checked again while reading, since the file can grow after fstat.
        if (text.size() > kMaxProfileSize) return ReadResult::Unreadable;
    }
    // An INI file is text: a NUL byte means this is something else.
    if (text.find('\0') != std::string::npos) return ReadResult::Unreadable;
    return ReadResult::Ok;
}

// Retries after EINTR and short writes until every byte is written; false on any other error.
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

// Always returns false, so that callers can write `return Refuse(...)`. The reason goes to `why`
// when it is given; otherwise it is printed to stderr only when tellTheUser is set.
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
    // The temporary file goes into the target's own directory, "." for a bare file name, so that
    // rename stays within one filesystem.
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string tempName;
    UniqueFd fd(-1);
    // Tries up to 100 names. EEXIST means the name is taken and the next counter is tried; any
    // other error gives up at once.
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
        // Copies the old permission bits, setuid, setgid and sticky included. The file is created
        // 0600 so that it is no more open than that until this call runs.
        written = ::fchmod(fd.get(), old->st_mode & 07777) == 0;
        // Root editing another user's profile leaves it theirs; for anyone
        // else the owner is already right or cannot be set.
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) (void)!::fchown(fd.get(), old->st_uid, old->st_gid);
    }
    // fsync runs before the rename, so the new content is on disk before the name points to it.
    written = written && WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0;
    // Saved because close can overwrite errno.
    const int err = errno;
    const bool closed = ::close(fd.release()) == 0;
    // On any failure the temporary is removed and the original file is left as it was.
    if (!written || !closed || ::rename(tempName.c_str(), path.c_str()) != 0) {
        const int failure = written && closed ? errno : err;
        ::unlink(tempName.c_str());
        return Refuse(why, "cannot write " + path.string() + ": " + std::strerror(failure));
    }
    // Make the rename itself durable.
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A directory that cannot be opened or synced is ignored, since the file has already been
    // replaced.
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
    return true;
}

// Writes `value` under section and key, or deletes the key when `value` is nullopt; false with a
// reason on failure.
bool EditFile(const std::filesystem::path& requested, std::string_view section, std::string_view key,
              std::optional<std::string_view> value, std::string* why) {
    std::filesystem::path path = requested;
    // A path that ends in a separator, such as "conf/", has no file name.
    if (!path.has_filename()) return Refuse(why, "no file name in " + path.string());

    struct stat st {};
    // lstat reports the link itself rather than what it leads to.
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return Refuse(why, "cannot reach " + path.string() + ": " + std::strerror(errno));
    const bool linked = exists && S_ISLNK(st.st_mode);
    if (linked) {
        // The link is the user's: write the file it leads to, but only when
        // that is a profile already; never turn a script or a document into one.
        std::error_code ec;
        // canonical resolves every link in a chain; a dangling link fails here.
        const auto target = std::filesystem::canonical(path, ec);
        if (ec)
            return Refuse(why, "not writing the profile " + path.string() + ": it is a symbolic link to nothing (" +
                                   ec.message() + ")", true);
        if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Refuse(why, "not writing the profile " + path.string() + ": it is a symbolic link to " +
                                   target.string() + ", which is not a regular file", true);
        // From here on the target is edited, so the temporary file is made beside the target and
        // the link itself stays in place.
        path = target;
    } else if (exists && !S_ISREG(st.st_mode)) {
        // For example a directory or a FIFO.
        return Refuse(why, path.string() + " is not a regular file");
    }

    std::string text;
    switch (ReadWholeFile(path, text)) {
    case ReadResult::Missing:
        // The target passed stat above but was gone by the time it was read.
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
    // Only a linked target must already parse as a profile; a file reached directly is rewritten
    // whatever it holds.
    if (linked && !IsProfileText(text))
        return Refuse(why, "not writing the profile " + requested.string() + ": it is a symbolic link to " +
                               path.string() + ", which is not a profile", true);

    const auto edited = EditProfileText(text, section, key, value);
    if (!edited) return Refuse(why, "cannot write the entry as a line of a profile");
    // Nothing changed, so nothing is written and the file keeps its modification time.
    if (exists && *edited == text) return true;
    // Deleting from a missing file succeeds without creating it.
    if (!exists && !value) return true;  // nothing to remove
    if (!exists) {
        std::error_code ec;
        const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        // Makes the parent directories, such as the configuration directory, for a first profile.
        std::filesystem::create_directories(dir, ec);
        if (ec) return Refuse(why, "cannot make " + dir.string() + ": " + ec.message());
    }
    // When the path was a link, `st` holds the target's stat from the check above, so the new file
    // gets the target's mode and owner.
    return ReplaceFile(path, *edited, exists ? &st : nullptr, why);
}

}  // namespace

// XDG_CONFIG_HOME when it is set and not empty, else $HOME/.config; with HOME unset the result is
// the relative path ".config". Example: HOME "/h" and title "velk" give "/h/.config/velk.INI".
std::filesystem::path ProfilePath(std::string_view exeTitle) {
    std::filesystem::path dir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg != '\0') {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        dir = std::filesystem::path(home != nullptr ? home : "") / ".config";
    }
    return dir / (std::string(exeTitle) + ".INI");
}

std::optional<std::string> EditProfileText(std::string_view text, std::string_view section, std::string_view key,
                                           std::optional<std::string_view> value) {
    // nullopt for a section or key that would not read back as itself, or for a value with a line
    // break or NUL.
    if (!ValidSection(section) || !ValidKey(key) || (value && !Writable(*value))) return std::nullopt;
    // Spaces round a value are not part of it when it is read: written, they
    // would only pile up.
    if (value) value = Trim(*value);
    const std::vector<Line> lines = Parse(text);
    std::string out;
    out.reserve(text.size() + section.size() + key.size() + (value ? value->size() : 0) + 8);

    // Deletion drops every matching entry under every header of that name, each with its line end.
    if (!value) {
        for (const Line& line : lines)
            if (!(InSection(lines, line, section) && SameName(line.name, key)))
                out.append(text.substr(line.begin, line.end - line.begin));
        return out;
    }

    // Only the value bytes are replaced, so the key's spelling, the spacing around "=" and the
    // line end stay. Example: " Size = 10\r\n" with value "12" becomes " Size = 12\r\n".
    if (const int found = FindEntry(lines, section, key); found >= 0) {
        const Line& line = lines[static_cast<std::size_t>(found)];
        out.append(text.substr(0, line.valueBegin));
        out.append(*value);
        out.append(text.substr(line.valueEnd));
        return out;
    }

    const std::string_view eol = FileLineEnd(text);
    // After the last entry of the first section of that name (or its header).
    int after = -1;
    // Finds the first header of that name, then its last entry before the next header. In
    // "[a]\nx=1\n\n[b]\n" a new key of "a" goes after "x=1", above the blank line.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (after < 0) {
            if (line.kind == Kind::Section && SameName(line.name, section)) after = static_cast<int>(i);
            continue;
        }
        if (line.kind == Kind::Section) break;
        if (line.kind == Kind::Entry) after = static_cast<int>(i);
    }
    // No such section: a header and the entry are appended, after a line end if the last line
    // lacks one. Empty text, section "s", key "k" and value "v" give "[s]\nk=v\n".
    if (after < 0) {
        out.append(text);
        if (!text.empty() && text.back() != '\n') out.append(eol);
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(*value).append(eol);
        return out;
    }
    const Line& at = lines[static_cast<std::size_t>(after)];
    std::string_view indent;
    // The new entry copies the indentation of the entry it follows; after a bare header it has
    // none.
    if (at.kind == Kind::Entry) {
        const std::string_view content = text.substr(at.begin, at.contentEnd - at.begin);
        indent = content.substr(0, content.find_first_not_of(kSpace));
    }
    std::string_view lineEnd = LineEndOf(text, at);
    out.append(text.substr(0, at.end));
    // When the anchor is a last line without a newline, one is added and reused for the new line.
    if (lineEnd.empty()) {
        lineEnd = eol;
        out.append(eol);
    }
    out.append(indent).append(key).append("=").append(*value).append(lineEnd);
    out.append(text.substr(at.end));
    return out;
}

// True when every line is blank, a comment, a section or an entry and no entry comes before the
// first header; empty text qualifies.
bool IsProfileText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    for (const Line& line : Parse(text)) {
        if (line.kind == Kind::Odd) return false;
        if (line.kind == Kind::Entry && line.section < 0) return false;
    }
    return true;
}

struct Profile::Data {
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    // Duplicates are kept; lookups return the first.
    std::vector<Entry> entries;  // in file order

    // Copies the strings because the parsed views die with `text`. Entries above the first header
    // and odd lines are skipped; calling again appends.
    void Load(std::string_view text) {
        const std::vector<Line> lines = Parse(text);
        for (const Line& line : lines) {
            if (line.kind != Kind::Entry || line.section < 0) continue;
            entries.push_back({std::string(lines[static_cast<std::size_t>(line.section)].name), std::string(line.name),
                               std::string(line.value)});
        }
    }
};

// data_ is always allocated here; only a moved-from Profile has it null, which GetString checks.
Profile::Profile() : data_(std::make_unique<Data>()) {}

Profile::Profile(const std::filesystem::path& path) : Profile() {
    std::string text;
    // A missing or unreadable file gives an empty profile and no error.
    if (ReadWholeFile(path, text) == ReadResult::Ok) data_->Load(text);
}

Profile Profile::FromText(std::string_view text) {
    Profile profile;
    // Text with a NUL gives an empty profile, just as ReadWholeFile rejects such a file.
    if (text.find('\0') == std::string_view::npos) profile.data_->Load(text);
    return profile;
}

Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(Profile&&) noexcept = default;
Profile::~Profile() = default;

std::optional<std::string> Profile::GetString(std::string_view section, std::string_view key) const {
    if (!data_) return std::nullopt;
    for (const auto& entry : data_->entries)
        if (SameName(entry.section, section) && SameName(entry.key, key)) return entry.value;
    return std::nullopt;
}

std::string Profile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
    // The fallback applies only when the key is absent; an entry with an empty value returns "".
    return GetString(section, key).value_or(std::string(fallback));
}

// The value is trimmed before it is written; on failure the reason goes to `why` or, in some
// cases, to stderr.
bool WriteString(const std::filesystem::path& path, std::string_view section, std::string_view key,
                 std::string_view value, std::string* why) {
    return EditFile(path, section, key, value, why);
}

// Removes every entry with that key in every section of that name.
bool DeleteKey(const std::filesystem::path& path, std::string_view section, std::string_view key, std::string* why) {
    return EditFile(path, section, key, std::nullopt, why);
}

}  // namespace velk
