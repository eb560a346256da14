// SPDX-License-Identifier: MIT
// The profile's lines as text, the same on every system: how a line is read,
// and the edits that change one entry and keep every other byte.
#include "settings/profile.h"
#include "settings/profile_lines.h"

#include <string>
#include <vector>

namespace velk {
namespace profile_lines {

std::string_view Trim(std::string_view s, std::string_view chars) {
    const auto first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(chars);
    return s.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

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
        if (line.begin == 0 && content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);  // byte-order mark
        const std::string_view trimmed = Trim(content, " \t\r");
        if (trimmed.empty()) {
            line.kind = Kind::Blank;
        } else if (trimmed.front() == ';' || trimmed.front() == '#') {
            line.kind = Kind::Comment;
        } else if (trimmed.front() == '[') {
            const auto close = trimmed.rfind(']');
            if (close != std::string_view::npos) {
                line.kind = Kind::Section;
                line.name = Trim(trimmed.substr(1, close - 1));
                section = static_cast<int>(lines.size());
            }
        } else if (const auto eq = trimmed.find('='); eq != std::string_view::npos && eq > 0) {
            line.kind = Kind::Entry;
            line.name = Trim(trimmed.substr(0, eq));
            line.section = section;
            // Where the value stands in the text: after "=" and its spaces, up
            // to the spaces (or stray "\r") at the end of the line.
            const std::size_t eqAt = static_cast<std::size_t>(trimmed.data() - text.data()) + eq;
            std::size_t vb = eqAt + 1;
            while (vb < line.contentEnd && (text[vb] == ' ' || text[vb] == '\t')) ++vb;
            std::size_t ve = line.contentEnd;
            while (ve > vb && (text[ve - 1] == ' ' || text[ve - 1] == '\t' || text[ve - 1] == '\r')) --ve;
            line.valueBegin = vb;
            line.valueEnd = ve;
            line.value = text.substr(vb, ve - vb);
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace profile_lines

using namespace profile_lines;

namespace {

bool InSection(const std::vector<Line>& lines, const Line& line, std::string_view section) {
    return line.kind == Kind::Entry && line.section >= 0 &&
           SameName(lines[static_cast<std::size_t>(line.section)].name, section);
}

// Index of the entry that a lookup finds, or -1.
int FindEntry(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (InSection(lines, lines[i], section) && SameName(lines[i].name, key)) return static_cast<int>(i);
    return -1;
}

bool Writable(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

bool ValidSection(std::string_view s) {
    return !s.empty() && Writable(s) && Trim(s) == s && s.find(']') == std::string_view::npos;
}

bool ValidKey(std::string_view s) {
    return !s.empty() && Writable(s) && Trim(s) == s && s.find('=') == std::string_view::npos && s.front() != '[' &&
           s.front() != ';' && s.front() != '#';
}

// The line end the file uses most often at its start: that of its first line.
std::string_view FileLineEnd(std::string_view text) {
    const auto nl = text.find('\n');
    if (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') return "\r\n";
    return "\n";
}

std::string_view LineEndOf(std::string_view text, const Line& line) {
    return text.substr(line.contentEnd, line.end - line.contentEnd);
}

}  // namespace

std::optional<std::string> EditProfileText(std::string_view text, std::string_view section, std::string_view key,
                                           std::optional<std::string_view> value) {
    if (!ValidSection(section) || !ValidKey(key) || (value && !Writable(*value))) return std::nullopt;
    // Spaces round a value are not part of it when it is read: written, they
    // would only pile up.
    if (value) value = Trim(*value);
    const std::vector<Line> lines = Parse(text);
    std::string out;
    out.reserve(text.size() + section.size() + key.size() + (value ? value->size() : 0) + 8);

    if (!value) {
        for (const Line& line : lines)
            if (!(InSection(lines, line, section) && SameName(line.name, key)))
                out.append(text.substr(line.begin, line.end - line.begin));
        return out;
    }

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
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (after < 0) {
            if (line.kind == Kind::Section && SameName(line.name, section)) after = static_cast<int>(i);
            continue;
        }
        if (line.kind == Kind::Section) break;
        if (line.kind == Kind::Entry) after = static_cast<int>(i);
    }
    if (after < 0) {
        out.append(text);
        if (!text.empty() && text.back() != '\n') out.append(eol);
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(*value).append(eol);
        return out;
    }
    const Line& at = lines[static_cast<std::size_t>(after)];
    std::string_view indent;
    if (at.kind == Kind::Entry) {
        const std::string_view content = text.substr(at.begin, at.contentEnd - at.begin);
        indent = content.substr(0, content.find_first_not_of(kSpace));
    }
    std::string_view lineEnd = LineEndOf(text, at);
    out.append(text.substr(0, at.end));
    if (lineEnd.empty()) {
        lineEnd = eol;
        out.append(eol);
    }
    out.append(indent).append(key).append("=").append(*value).append(lineEnd);
    out.append(text.substr(at.end));
    return out;
}

bool IsProfileText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    for (const Line& line : Parse(text)) {
        if (line.kind == Kind::Odd) return false;
        if (line.kind == Kind::Entry && line.section < 0) return false;
    }
    return true;
}

}  // namespace velk
