// SPDX-License-Identifier: MIT
// The program's profile file: an INI file in the user's configuration
// directory, read and written with the semantics of the Windows private
// profile functions (section and key names without regard to case; a write
// changes the one entry's line and keeps every other byte of the file).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// $XDG_CONFIG_HOME/<exeTitle>.INI, or $HOME/.config/<exeTitle>.INI when
// XDG_CONFIG_HOME is unset or empty (relative to the working directory when
// HOME is unset too).
std::filesystem::path ProfilePath(std::string_view exeTitle);

// How a profile's lines are read, for the reader and the writer alike:
// - a line is split at "\n"; a "\r" before it belongs to the line end;
// - spaces and tabs around names and values do not count;
// - "[name]" starts a section (the last "]" closes the name); a "[" line
//   without "]" is an odd line and starts nothing;
// - a line beginning ";" or "#" is a comment;
// - "key=value" (split at the first "=", key not empty) is an entry of the
//   section above it; entries above the first section belong to none;
// - anything else is an odd line: kept, but without meaning.
// An entry is the first one with its key, in file order, among all the
// sections of its name.

// A snapshot of one profile file, read once. A file that is missing or cannot
// be read (a directory in its place, no permission, binary content) gives an
// empty profile.
class Profile {
public:
    Profile();                                              // empty
    explicit Profile(const std::filesystem::path& path);
    static Profile FromText(std::string_view text);

    Profile(Profile&&) noexcept;
    Profile& operator=(Profile&&) noexcept;
    ~Profile();

    // nullopt when the key is missing; "" when the key has an empty value.
    std::optional<std::string> GetString(std::string_view section, std::string_view key) const;

    // GetString with a default for a missing key (an empty value is not missing).
    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

// The text of a profile with one entry set (value given) or removed (every
// line of the key in the sections of that name; nullopt). Only that entry's
// line changes: its value is replaced and the key, the indentation, the spaces
// round "=" and the line end stay. A missing key is added after the last entry
// of the first section of its name, a missing section at the end, with the
// file's own line ends. Spaces round the value are left out, as a reader
// leaves them out. nullopt when a name or the value cannot be written as
// a line (empty or padded names, "=" in a key, "]" in a section, a line break
// or NUL anywhere).
std::optional<std::string> EditProfileText(std::string_view text, std::string_view section, std::string_view key,
                                           std::optional<std::string_view> value);

// True when every line of the text is blank, a comment, a section header or
// an entry inside a section: the test a file must pass before a profile that
// is a symbolic link is written through to it.
bool IsProfileText(std::string_view text);

// Sets one entry of the file: re-reads it and replaces it through a
// temporary file in the same directory and a rename, so that a failure leaves
// the old file whole; keeps the file's permissions; creates a missing file
// and its directory. When the profile is a symbolic link, the file it leads to
// is written only when it is a regular file that reads as a profile
// (IsProfileText); otherwise nothing is replaced. False on failure, with the
// reason in *why; without why, a refused link is reported on standard error.
bool WriteString(const std::filesystem::path& path, std::string_view section, std::string_view key,
                 std::string_view value, std::string* why = nullptr);

// Removes an entry (every line of it, as EditProfileText does) in the same
// way. A missing file or key is not a failure and writes nothing.
bool DeleteKey(const std::filesystem::path& path, std::string_view section, std::string_view key,
               std::string* why = nullptr);

}  // namespace velk
