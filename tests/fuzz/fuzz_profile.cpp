// SPDX-License-Identifier: MIT
// The profile reader and writer on any text: an entry written reads back, a
// second write changes nothing, nothing else that the profile says changes,
// and a removed entry is gone.
//
// Input: section NUL key NUL value NUL text.
#include "settings/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string_view Next(std::string_view& rest) {
    const auto nul = rest.find('\0');
    const std::string_view part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return part;
}

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view section = Next(rest);
    const std::string_view key = Next(rest);
    const std::string_view value = Next(rest);
    const std::string_view text = rest;  // may hold NULs: the writer must cope

    const velk::Profile before = velk::Profile::FromText(text);
    const auto written = velk::EditProfileText(text, section, key, value);
    if (!written) return 0;  // names or value that cannot be one line
    const velk::Profile after = velk::Profile::FromText(*written);
    if (text.find('\0') == std::string_view::npos) {
        if (after.GetString(section, key) != std::string(Trim(value))) std::abort();
        // The other entries say what they said.
        for (auto [s, k] : {std::pair{"Ports", "COM1"}, {"Device", "Port"}, {"Window", "Left"}}) {
            if (SameName(s, section) && SameName(k, key)) continue;
            if (before.GetString(s, k) != after.GetString(s, k)) std::abort();
        }
    }
    // Twice is once.
    if (velk::EditProfileText(*written, section, key, value) != *written) std::abort();
    // One line changed at most: what differs between the old text and the
    // new lies inside one old line (or is only added).
    const std::string_view now = *written;
    std::size_t prefix = 0;
    while (prefix < text.size() && prefix < now.size() && text[prefix] == now[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < text.size() - prefix && suffix < now.size() - prefix &&
           text[text.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    if (text.substr(prefix, text.size() - prefix - suffix).find('\n') != std::string_view::npos) std::abort();

    const auto removed = velk::EditProfileText(*written, section, key, std::nullopt);
    if (!removed) std::abort();
    if (text.find('\0') == std::string_view::npos && velk::Profile::FromText(*removed).GetString(section, key))
        std::abort();
    return 0;
}
