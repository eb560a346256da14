// SPDX-License-Identifier: MIT
// Parameter lines ("$ADR", twelve fields): any bytes parse without harm, and
// a line is applied only when all twelve fields are there.
#include "device/framing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const char* text = line.c_str();
    const auto scan = velk::ScanParameterLine(text);
    if (scan.filled < 0 || scan.filled > velk::kParameterFields + 1) std::abort();
    const auto params = velk::ParseParameterLine(text);
    if (params && (!velk::IsParameterLine(text) || scan.filled < velk::kParameterFields)) std::abort();
    // A reading line is never tried as a parameter line.
    if (params && velk::Classify(text) != velk::LineKind::Parameters) std::abort();
    return 0;
}
