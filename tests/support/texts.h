// SPDX-License-Identifier: MIT
// Texts as the tests compare them: a frame as the boards record it, and a
// program's output as lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "device/framing.h"

namespace velk::test {

// Body and checksum, without the carriage return.
inline std::string Frame(const char* body)
{
    std::string f = FormatFrame("%s", body).value_or("");
    if (!f.empty()) f.pop_back();
    return f;
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace velk::test
