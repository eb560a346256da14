// SPDX-License-Identifier: MIT
// Checksums, frame texts and the receive rules: no port.
#include "device/framing.h"

#include "device/serial_port.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace velk {
namespace {

// The expected checksums are XORs of the body's bytes, taken after at most one leading "$".
TEST(Framing, ChecksumCoversTheBodyAfterTheDollarSign) {
    EXPECT_EQ(Checksum("$ACV"), 0x54);
    EXPECT_EQ(Checksum("ACV"), 0x54);        // a leading "$" is left out, nothing else
    // Only the first "$" is skipped; a second one is mixed in like any other byte.
    EXPECT_EQ(Checksum("$$ACV"), 0x54 ^ '$');
    // An empty body gives 0, the starting value of the XOR.
    EXPECT_EQ(Checksum(""), 0);
    // The view is five bytes long, but the sum stops at the NUL, so the 'V' after it is not
    // counted.
    EXPECT_EQ(Checksum(std::string_view("$AC\0V", 5)), 'A' ^ 'C');  // stops at a NUL
    // The trailer is "*", the checksum as two upper-case hex digits, and a carriage return.
    EXPECT_EQ(FrameTrailer("$ACS0064"), "*53\r");
    // FormatFrame formats the body printf-style and then adds the trailer, so 255 through %02X
    // becomes "FF" before the sum is taken.
    EXPECT_EQ(FormatFrame("$ACL%02X", 255).value(), "$ACLFF*4E\r");
    // Handshake frame as bytes.
    const std::string v = FormatFrame("$ACV").value();
    // The byte list shows that the frame is exactly eight bytes and ends at the carriage return,
    // with no line feed after it.
    EXPECT_EQ(std::vector<unsigned char>(v.begin(), v.end()),
              (std::vector<unsigned char>{0x24, 0x41, 0x43, 0x56, 0x2A, 0x35, 0x34, 0x0D}));
}

TEST(Framing, ClosedPortDropsCommandsQuietly) {
    // A closed port makes SendCommand return false without anything being written.
    EXPECT_FALSE(SendCommand(INVALID_HANDLE_VALUE, "$ACL%02X", 10));
}

// ---- receive rules

TEST(ReceiveRules, HandshakeReplyIsTheFirstFiveCharacters) {
    // The cases pin the rule down: "$VELK" must come first, in exactly that case and with nothing
    // before it, and anything after it is ignored.
    const struct {
        const char* line;
        bool ok;
    } cases[] = {
        {"$VELK\n", true},      {"$VELK", true},  {"$VELKxyz anything", true}, {"$VEL", false},
        {"", false},            {"\n", false},    {"$velk\n", false},          {"$ACV*54\r", false},
        {"$ADD0001,0002,0003,0004*00\n", false},  {" $VELK\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(IsHandshakeReply(c.line), c.ok);
    }
    // A null line is a failed handshake, not a crash.
    EXPECT_FALSE(IsHandshakeReply(nullptr));
}

TEST(ReceiveRules, ClassificationByExactPrefix) {
    // The kind depends only on an exact, case-sensitive "$ADD" or "$ADR" at the very start; what
    // follows is never looked at.
    const struct {
        const char* line;
        LineKind kind;
    } cases[] = {
        {"$ADD0001,0002,0003,0004*00\n", LineKind::Reading},
        {"$ADD", LineKind::Reading},
        {"$ADDR0001", LineKind::Reading},  // a reading line is never tried as a parameter line
        {"$ADR0F,0F,0F,0F,03FF,03FF,03FF,03FF,00,00,00,00*00\n", LineKind::Parameters},
        {"$ADR", LineKind::Parameters},
        {"$add0001,0002,0003,0004*00\n", LineKind::Other},
        {"$ADd0001", LineKind::Other},
        {"$AD", LineKind::Other},
        {"", LineKind::Other},
        {" $ADD0001", LineKind::Other},
        {"$VELK\n", LineKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Classify(c.line), c.kind);
    }
    EXPECT_EQ(Classify(nullptr), LineKind::Other);
}

// filled counts the fields converted in the way sscanf would, up to five including the checksum.
// levels is present only when all four levels converted.
struct ReadingCase {
    const char* line;
    int filled;  // checksum included
    std::optional<std::array<std::int32_t, 4>> levels;
};

TEST(ReceiveRules, ReadingLines) {
    using L = std::array<std::int32_t, 4>;
    // Four converted fields are enough for a reading, so the checksum may be bad or missing. Three
    // fields or fewer give no reading.
    const ReadingCase cases[] = {
        {"$ADD0100,0200,0300,03FF*12\n", 5, L{256, 512, 768, 1023}},
        {"$ADD0100,0200,0300,03FF*ZZ\n", 4, L{256, 512, 768, 1023}},  // checksum never checked
        {"$ADD0100,0200,0300,03FF\n", 4, L{256, 512, 768, 1023}},     // no "*" part at all
        {"$ADDa,B,c,D*0", 5, L{10, 11, 12, 13}},                      // digits of either case
        {"$ADD0x1F,0X20,0x0,0*0", 5, L{31, 32, 0, 0}},
        {"$ADD 1,\t2,\n3,  4*5", 5, L{1, 2, 3, 4}},  // white space before a field
        {"$ADD1,2,3,4 *5", 4, L{1, 2, 3, 4}},          // but not before the "*"
        {"$ADD-5,FFFFFFFB,+7,80000000*0", 5, L{-5, -5, 7, INT_MIN}},
        {"$ADD7FFFFFFF,FFFFFFFF,0,0*0", 5, L{INT_MAX, -1, 0, 0}},
        {"$ADD1,2,3,4xyz", 4, L{1, 2, 3, 4}},  // parsing stops at what does not fit
        {"$ADD1 ,2,3,4*0", 1, std::nullopt},   // "," must follow the digits at once
        {"$ADD1,2,3\n", 3, std::nullopt},
        {"$ADD1,2,3,*0", 3, std::nullopt},
        {"$ADD", 0, std::nullopt},
        {"$ADD\n", 0, std::nullopt},
        {"$ADDG,1,2,3", 0, std::nullopt},
        {"$add1,2,3,4*0", 0, std::nullopt},
        {"$ADR1,2,3,4*0", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ScanReadingLine(c.line).filled, c.filled);
        const auto reading = ParseReadingLine(c.line);
        ASSERT_EQ(reading.has_value(), c.levels.has_value());
        if (reading) {
            EXPECT_EQ((std::array<std::int32_t, 4>{reading->red, reading->green, reading->blue, reading->clear}),
                      *c.levels);
        }
    }
    // raw keeps the unsigned bits, so "-5" read as hex gives the same value as "FFFFFFFB", which
    // is -5 again once taken as a signed level.
    EXPECT_EQ(ScanReadingLine("$ADD-5,0,0,0").raw[0], 0xFFFFFFFBu);
    EXPECT_FALSE(ParseReadingLine(nullptr).has_value());
}

// The board's plain lines are scanned by hand, everything else by sscanf; at
// the border between the two the result must be sscanf's, checksum included.
TEST(ReceiveRules, ReadingScanIsSscanfs) {
    // The checksum field is where hand scanning and sscanf could part: an "0x" prefix, more than
    // eight digits, a space, a sign, a fifth field, and text left after the checksum.
    const char* lines[] = {
        "$ADD0100,0200,0300,03FF*12\n", "$ADD1,2,3,4*0x1F", "$ADD1,2,3,4*0X", "$ADD1,2,3,4*00x1F",
        "$ADD0x,1,2,3*4", "$ADD123456789,0,0,0*0", "$ADD12345678,0,0,0*123456789", "$ADDFFFFFFFF,0,0,0*FFFFFFFF",
        "$ADD1,2,3,4*", "$ADD1,2,3,4* 7", "$ADD1,2,3,4*-1", "$ADD1,2,3,4*7,", "$ADD1,2,3,4,5*6",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // The buffer is zeroed so that fields sscanf never reaches compare as 0 against raw. This
        // means the scan must also leave its unfilled slots at 0.
        unsigned int f[kReadingFields + 1] = {};
        const int n = std::sscanf(line, "$ADD%x,%x,%x,%x*%x", &f[0], &f[1], &f[2], &f[3], &f[4]);
        const ReadingScan scan = ScanReadingLine(line);
        // sscanf returns EOF, which is negative, when input runs out before the first conversion;
        // the scan reports 0 in that case.
        EXPECT_EQ(scan.filled, n < 0 ? 0 : n);
        for (int i = 0; i <= kReadingFields; ++i) EXPECT_EQ(scan.raw[static_cast<std::size_t>(i)], f[i]) << i;
    }
}

TEST(ReceiveRules, ParameterLines) {
    // Twelve fields: four cap, four integration and four offset values. Offsets are signed, so
    // "FFFFFFFB" and "-5" both become -5 and "0x10" becomes 16.
    const auto full = ParseParameterLine("$ADR0F,0E,0D,0C,03FF,0200,0001,0000,05,-5,FFFFFFFB,0x10*3A\n");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->cap, (RegisterValues{15, 14, 13, 12}));
    EXPECT_EQ(full->integration, (RegisterValues{1023, 512, 1, 0}));
    EXPECT_EQ(full->offset, (OffsetValues{5, -5, -5, 16}));

    // As with readings, the checksum is optional; all twelve fields are enough.
    const auto noChecksum = ParseParameterLine("$ADR1,2,3,4,5,6,7,8,9,A,B,C");
    ASSERT_TRUE(noChecksum.has_value());
    EXPECT_EQ(noChecksum->offset[3], 12);

    // A parameter line needs all twelve fields; anything short of that is rejected, however many
    // fields did convert.
    const struct {
        const char* line;
        int filled;
    } shortLines[] = {
        {"$ADR1,2,3,4,5,6,7,8,9,A,B*00\n", 11},
        {"$ADR1,2,3,4*00\n", 4},
        {"$ADR\n", 0},
        {"$ADRx", 0},
        {"$ADD1,2,3,4,5,6,7,8,9,A,B,C*0", 0},
    };
    for (const auto& c : shortLines) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ScanParameterLine(c.line).filled, c.filled);
        EXPECT_FALSE(ParseParameterLine(c.line).has_value());
    }
    // With the checksum included, filled reaches 13.
    EXPECT_EQ(ScanParameterLine("$ADR1,2,3,4,5,6,7,8,9,A,B,C*3F").filled, 13);
}

}  // namespace
}  // namespace velk
