// SPDX-License-Identifier: MIT
// The reading of a profile's lines (settings/profile.h gives the rules),
// shared by the text edits and the POSIX file's reader.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace velk::profile_lines {

inline constexpr std::string_view kSpace = " \t";

std::string_view Trim(std::string_view s, std::string_view chars = kSpace);

// Names compare without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);

enum class Kind { Blank, Comment, Section, Entry, Odd };

// One line of the file: where it starts, its content and its line end.
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;  // before the line end ("\n" or "\r\n")
    std::size_t end = 0;         // after the line end
    Kind kind = Kind::Odd;
    std::string_view name;       // the section's or the key's
    std::string_view value;      // an entry's, trimmed
    std::size_t valueBegin = 0;  // an entry's value, as it stands in the line
    std::size_t valueEnd = 0;
    int section = -1;            // index of the section line above an entry
};

std::vector<Line> Parse(std::string_view text);

}  // namespace velk::profile_lines
