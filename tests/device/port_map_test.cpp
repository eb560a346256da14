// SPDX-License-Identifier: MIT
#include "device/port_map.h"

#include "settings/profile.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

// On POSIX the defaults come in three blocks of 32: ports 1–32 reach ttyS0–ttyS31, 33–64 reach
// ttyUSB0–ttyUSB31, and 65–96 reach ttyACM0–ttyACM31. For example, port 64 gives 64 − 33 = 31, so
// ttyUSB31. Ports 97–255 have no default. On Windows every port from 1 to 255 goes through
// \\.\comN. Zero, negatives and 256 reach nothing on either platform.
TEST(PortMap, FixedDefaultsByNumberRange) {
    const struct {
        int port;
        std::optional<std::string> path;
    } cases[] = {
#ifdef _WIN32
        // Every port through the device namespace, two and three digits alike.
        {1, "\\\\.\\com1"},  {9, "\\\\.\\com9"},     {10, "\\\\.\\com10"},
        {97, "\\\\.\\com97"}, {255, "\\\\.\\com255"},
#else
        {1, "/dev/ttyS0"},     {32, "/dev/ttyS31"},   {33, "/dev/ttyUSB0"}, {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"},  {96, "/dev/ttyACM31"}, {97, std::nullopt},   {255, std::nullopt},
#endif
        {0, std::nullopt},     {256, std::nullopt},   {-1, std::nullopt},
    };
    // A map built without a profile has no entries, so only the fixed defaults answer.
    const PortMap map;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(map.DevicePath(c.port), c.path);
    }
}

// What the command lines take as a port name, and what they leave for a path.
TEST(PortMap, PortNumberReadsWhatPortNameWrites) {
    // A name is accepted only as "COM" in any letter case, then a decimal number from 1 to 255
    // with no leading zero, sign, space or trailing character.
    const struct {
        const char* name;
        std::optional<int> port;
    } cases[] = {
        {"COM1", 1},           {"com33", 33},         {"cOm255", 255},       {"COM256", std::nullopt},
        {"COM0", std::nullopt}, {"COM01", std::nullopt}, {"COM", std::nullopt}, {"COM1 ", std::nullopt},
        {"COM-1", std::nullopt}, {"COM1234", std::nullopt}, {"/dev/ttyS0", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PortNumber(c.name), c.port);
    }
    // Every port that PortName can write, PortNumber reads back to the same number.
    for (int port = kFirstPort; port <= kLastPort; ++port) EXPECT_EQ(PortNumber(PortName(port)), port);
}

TEST(PortMap, ProfileEntriesOverrideWithoutRegardToCase) {
    // Keys match whatever their case, but only inside [ports]. A key whose number is out of range
    // (COM256) or has trailing characters (COM7x) is not taken as an entry.
    const PortMap map(Profile::FromText("[ports]\n"
                                        "com5=/dev/serial/by-id/usb-board-if00\n"
                                        "Com33=\n"
                                        "COM200=/dev/pts/9\n"
                                        "COM256=/dev/pts/1\n"
                                        "COM7x=/dev/pts/2\n"
                                        "[Other]\n"
                                        "COM6=/dev/pts/3\n"));
    EXPECT_EQ(map.DevicePath(5), "/dev/serial/by-id/usb-board-if00");
    EXPECT_EQ(map.DevicePath(33), std::nullopt);  // empty value: no device at all
    EXPECT_EQ(map.DevicePath(200), "/dev/pts/9");
    EXPECT_EQ(map.DevicePath(6), PortMap::DefaultDevicePath(6));  // other sections do not count
    // COM7x is no valid key, so port 7 keeps its default.
    EXPECT_EQ(map.DevicePath(7), PortMap::DefaultDevicePath(7));
    EXPECT_EQ(map.DevicePath(256), std::nullopt);
}

}  // namespace
}  // namespace velk
