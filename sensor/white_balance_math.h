// SPDX-License-Identifier: MIT
#pragma once

// Arithmetic of the one-click white balance: each channel's INT value scaled by
// the average of red, green and blue over that channel's own level.

#include <cstdint>

#include "device/channels.h"

namespace velk {

inline constexpr std::uint32_t kIntValueMax = 1023;

// New INT = (R + G + B') / 3 * INT / level, truncated, in 64 bits and limited
// to 0..1023 (the register is 10 bits wide). A level of zero or below -- zero
// is what the labels show before the first reading -- leaves that channel's
// INT value as it was.
// The levels are those the level labels show (blue after the blue gain).
RegisterValues BalanceWhite(const Levels& levels, const RegisterValues& current);

}  // namespace velk
