// SPDX-License-Identifier: MIT
// Reading lines as the board (or noise on the line) may send them: the parser
// must take any bytes, and accept a line only as a reading line with its four
// fields.
#include "device/framing.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A received line is NUL-terminated text of at most 255 characters.
    const std::string line(reinterpret_cast<const char*>(data), size);
    const char* text = line.c_str();
    const auto scan = velk::ScanReadingLine(text);
    if (scan.filled < 0 || scan.filled > velk::kReadingFields + 1) std::abort();
    // Plain lines are scanned by hand: the result must be sscanf's.
    unsigned int f[velk::kReadingFields + 1] = {};
    const int n = std::sscanf(text, "$ADD%x,%x,%x,%x*%x", &f[0], &f[1], &f[2], &f[3], &f[4]);
    if (scan.filled != (n < 0 ? 0 : n)) std::abort();
    for (std::size_t i = 0; i < scan.raw.size(); ++i)
        if (scan.raw[i] != f[i]) std::abort();
    const auto reading = velk::ParseReadingLine(text);
    if (reading && (!velk::IsReadingLine(text) || scan.filled < velk::kReadingFields)) std::abort();
    if (reading && velk::Classify(text) != velk::LineKind::Reading) std::abort();
    return 0;
}
