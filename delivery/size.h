// SPDX-License-Identifier: MIT
// A size as a person writes it on a command line.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace velk {

// "256M", "64K", "2G", "10MB", "1000": bytes (binary multiples); nullopt when
// it is none of these or too large.
inline std::optional<std::uint64_t> ParseSize(const std::string& text)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0) return std::nullopt;
    std::string unit(end);
    if (!unit.empty() && (unit.back() == 'B' || unit.back() == 'b')) unit.pop_back();
    int shift = 0;
    if (unit == "K" || unit == "k") shift = 10;
    else if (unit == "M" || unit == "m") shift = 20;
    else if (unit == "G" || unit == "g") shift = 30;
    else if (!unit.empty()) return std::nullopt;
    if (n > (~0ULL >> shift)) return std::nullopt;
    return static_cast<std::uint64_t>(n) << shift;
}

}  // namespace velk
