// SPDX-License-Identifier: MIT
// Calibration files and reference lists come from the operator's disk, made
// by hand or by other programs: either reader must take any bytes, refuse
// with a reason, and what it accepts must hold only finite values. A
// calibration accepted is written and read back to the same text.
//
// Input: the first byte chooses the reader (even: calibration JSON, odd:
// reference CSV), the rest is the file's text.
#include "sensor/calibration_csv.h"
#include "sensor/calibration_file.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void RequireFinite(const velk::CalibrationReference& r) {
    if (!std::isfinite(r.known.X) || !std::isfinite(r.known.Y) || !std::isfinite(r.known.Z)) std::abort();
    if (r.samples < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string reason;
    if (data[0] % 2 == 0) {
        const auto calibration = velk::ParseCalibration(text, &reason);
        if (!calibration) {
            if (reason.empty()) std::abort();
            return 0;
        }
        for (const auto& r : calibration->references) RequireFinite(r);
        const std::string written = velk::CalibrationJson(*calibration);
        std::string again;
        const auto back = velk::ParseCalibration(written, &again);
        if (!back || velk::CalibrationJson(*back) != written) std::abort();
    } else {
        const auto imported = velk::ParseReferenceCsv(text, &reason);
        if (!imported) {
            if (reason.empty()) std::abort();
            return 0;
        }
        for (const auto& r : imported->references) RequireFinite(r);
    }
    return 0;
}
