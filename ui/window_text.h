// SPDX-License-Identifier: MIT
// Texts the tool windows show and read: numbers as they are shown, and what
// an operator typed without the blanks around it.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace velk {

// The number with a fixed count of decimals; "—" for none (not finite).
inline std::string FixedText(double v, int decimals)
{
    if (!std::isfinite(v)) return "—";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Blanks at either end of a typed text are no part of it.
inline std::string TrimmedText(const std::string& text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t first = 0, last = text.size();
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// A typed number, blanks around it allowed; nullopt for anything else.
inline std::optional<double> ParseNumber(const std::string& text)
{
    const std::string s = TrimmedText(text);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace velk
