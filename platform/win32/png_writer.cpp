// SPDX-License-Identifier: MIT
#include "platform/win32/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace velk {

namespace {

// The CRC-32 table that PNG uses (reflected polynomial 0xEDB88320). It is built on first use and
// shared by every chunk.
const std::array<std::uint32_t, 256>& CrcTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void PutU32(std::vector<std::byte>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::byte>((v >> shift) & 0xFF));
}

// The CRC covers the chunk's type and its data but not its length. `start` marks where the type
// begins in `out`.
void PutChunk(std::vector<std::byte>& out, std::string_view type, const std::vector<std::byte>& data)
{
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    for (char c : type) out.push_back(static_cast<std::byte>(c));
    out.insert(out.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = start; i < out.size(); ++i)
        crc = CrcTable()[(crc ^ std::to_integer<std::uint32_t>(out[i])) & 0xFF] ^ (crc >> 8);
    PutU32(out, crc ^ 0xFFFFFFFFu);
}

}  // namespace

std::vector<std::byte> EncodePng(const Bitmap& picture)
{
    // A null or empty picture gives no bytes, which SavePicturePng takes as a failure.
    if (picture.IsNull() || picture.width <= 0 || picture.height <= 0) return {};
    // Each row: filter type 0, then R G B per pixel.
    std::vector<std::byte> raw;
    // A picture 10 pixels wide and 2 rows high takes 2 × (10 × 3 + 1) = 62 bytes.
    raw.reserve(static_cast<std::size_t>(picture.height) * (static_cast<std::size_t>(picture.width) * 3 + 1));
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(std::byte{0});
        const std::uint32_t* row = picture.Row(y);
        for (int x = 0; x < picture.width; ++x) {
            // Each pixel is read as 0x00RRGGBB: bits 16–23 are red, 8–15 green and 0–7 blue. The
            // top byte is dropped.
            raw.push_back(static_cast<std::byte>((row[x] >> 16) & 0xFF));
            raw.push_back(static_cast<std::byte>((row[x] >> 8) & 0xFF));
            raw.push_back(static_cast<std::byte>(row[x] & 0xFF));
        }
    }
    // zlib: header, stored blocks of at most 65535 bytes, Adler-32.
    std::vector<std::byte> z{std::byte{0x78}, std::byte{0x01}};
    std::size_t pos = 0;
    do {
        // The raw data is cut into stored blocks. For example, 200,000 bytes make blocks of 65535,
        // 65535, 65535 and 3395, and only the last has 1 as its first byte.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(std::byte{last ? std::uint8_t{1} : std::uint8_t{0}});
        const auto len = static_cast<std::uint16_t>(n);
        // Each block's length comes first, then its ones' complement, each little-endian, as
        // stored blocks require.
        const auto nlen = static_cast<std::uint16_t>(~len);
        for (std::uint16_t v : {len, nlen}) {
            z.push_back(static_cast<std::byte>(v & 0xFF));
            z.push_back(static_cast<std::byte>(v >> 8));
        }
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 is computed over the uncompressed bytes and written big-endian after the last
    // block.
    std::uint32_t a = 1, b = 0;
    for (std::byte v : raw) {
        a = (a + std::to_integer<std::uint32_t>(v)) % 65521;
        b = (b + a) % 65521;
    }
    PutU32(z, (b << 16) | a);

    std::vector<std::byte> out;
    for (int v : {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})  // \x89 "PNG" CR LF SUB LF
        out.push_back(static_cast<std::byte>(v));
    std::vector<std::byte> header;
    PutU32(header, static_cast<std::uint32_t>(picture.width));
    PutU32(header, static_cast<std::uint32_t>(picture.height));
    for (int v : {8, 2, 0, 0, 0}) header.push_back(static_cast<std::byte>(v));  // 8 bits, RGB, deflate, no filter method, no interlace
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", z);
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace velk
