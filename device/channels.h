// SPDX-License-Identifier: MIT
// Red, green, blue and clear travelling together: the levels of a reading,
// the CAP, INT and OFFSET registers, the inputs and outputs of the white
// balance. Register order everywhere: red, green, blue, clear.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velk {

template <typename T>
struct Channels {
    T red{};
    T green{};
    T blue{};
    T clear{};

    static constexpr std::size_t size() { return 4; }

    // 0 red, 1 green, 2 blue, 3 clear: the order of the frames' fields.
    constexpr T& operator[](std::size_t i) { return i == 0 ? red : i == 1 ? green : i == 2 ? blue : clear; }
    constexpr const T& operator[](std::size_t i) const
    {
        return i == 0 ? red : i == 1 ? green : i == 2 ? blue : clear;
    }

    friend constexpr bool operator==(const Channels&, const Channels&) = default;
};

// Levels as received (each field's 32 bits read as signed) or as shown.
using Levels = Channels<std::int32_t>;
// CAP and INT register values.
using RegisterValues = Channels<std::uint32_t>;
// OFFSET register values, signed.
using OffsetValues = Channels<std::int32_t>;

}  // namespace velk
