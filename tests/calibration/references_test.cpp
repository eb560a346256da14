// SPDX-License-Identifier: MIT
// A reference as it is read (the mean of its readings, refused when one is
// saturated or the conditions change) and as it is imported from a CSV file.
#include <gtest/gtest.h>

#include <string>

#include "sensor/calibration_csv.h"
#include "sensor/calibration_file.h"

namespace velk {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// The conditions that every row in the CSV test carries: CAP 15 on all four channels, INT 1023,
// 1023, 900, 1023, LED level 200 and offset mode off. This is why a parsed table's conditions can
// be compared to kConditions with plain equality.
const MeasuringConditions kConditions{{{15, 15, 15, 15}, {1023, 1023, 900, 1023}}, 200, false};

// Builds the session's view of the conditions from complete conditions. The third refusal case
// instead passes no gains, so that INT counts as unknown.
KnownConditions Known(const MeasuringConditions& c) { return {c.gains, c.ledLevel, c.offsetMode}; }

// Wraps four raw levels in a record. Every reading gets the epoch as its time, and no check here
// looks at it.
ReadingRecord Reading(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t c)
{
    return MakeReadingRecord({r, g, b, c}, system_clock::time_point(milliseconds(0)));
}

TEST(ReferenceReadings, AveragesTheRawLevelsAndRefusesASaturatedReadingOrAChangeOfConditions)
{
    {
        // Three readings are asked for, so the fourth Add comes after Done. Its saturated levels
        // neither count towards the mean nor refuse the set.
        ReferenceReadings readings(3, kConditions);
        readings.Add(Reading(100, 200, 900, 500), Known(kConditions));
        readings.Add(Reading(102, 201, 902, 501), Known(kConditions));
        EXPECT_FALSE(readings.Done());
        // The mean is taken per channel over the first three readings. For example, red is
        // (100+102+104)/3 = 102 and blue is (900+902+910)/3 = 904. That gives the expected {102,
        // 202, 904, 502}.
        readings.Add(Reading(104, 205, 910, 505), Known(kConditions));
        readings.Add(Reading(1023, 1023, 1023, 1023), Known(kConditions));  // after the third: not counted
        ASSERT_TRUE(readings.Done());
        EXPECT_FALSE(readings.Refused());
        // SampleReference builds the sample "grey" with known XYZ 20, 21, 22. Read then adds the
        // mean of the readings and their count to it.
        const CalibrationReference r = readings.Read(*SampleReference("grey", {20, 21, 22}, nullptr));
        // Blue before its gain: 904, not the 1023 the gain would make of it.
        EXPECT_EQ(r.mean, (RawLevels{102, 202, 904, 502}));
        EXPECT_EQ(r.samples, 3);
        EXPECT_EQ(r.known.Y, 21);
    }
    MeasuringConditions otherLed = kConditions;
    otherLed.ledLevel = 199;
    struct Case {
        const char* what;
        ReadingRecord second;
        KnownConditions known;
        bool saturated;
        const char* reason;
    };
    // Each case pairs a good first reading with a second one that either saturates or arrives
    // under different conditions. A change of LED level or a loss of INT gives the same "changed
    // while" reason, and only the clipped case reports Saturated.
    const Case cases[] = {
        {"clipped at the top", Reading(100, 1023, 900, 500), Known(kConditions), true, "saturated: green at 1023"},
        {"the LED level changed", Reading(100, 200, 900, 500), Known(otherLed), false, "changed while"},
        {"INT no longer known", Reading(100, 200, 900, 500), {std::nullopt, 200, false}, false, "changed while"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Five readings are asked for, yet Done is expected after two: a refusal ends the set
        // early.
        ReferenceReadings readings(5, kConditions);
        readings.Add(Reading(100, 200, 900, 500), Known(kConditions));
        readings.Add(c.second, c.known);
        ASSERT_TRUE(readings.Done());
        ASSERT_TRUE(readings.Refused());
        EXPECT_NE(readings.Refused()->find(c.reason), std::string::npos) << *readings.Refused();
        EXPECT_EQ(readings.Saturated(), c.saturated);
    }
    // In offset mode a level at 0 is clipped at the bottom.
    MeasuringConditions offset = kConditions;
    offset.offsetMode = true;
    // A single reading at 0 is enough for a refusal, even though two were asked for.
    ReferenceReadings readings(2, offset);
    readings.Add(Reading(100, 0, 900, 500), Known(offset));
    ASSERT_TRUE(readings.Refused());
    EXPECT_EQ(*readings.Refused(), "saturated: green at 0 in offset mode");
}

TEST(ReferenceCsv, ReadsSamplesAndLightsWithTheirReadingsOrToBeRead)
{
    // The text starts with a UTF-8 byte order mark and uses CRLF line ends. It also has a blank
    // line and comment lines, a quoted name containing a comma, spaces around fields, and a row
    // whose reading fields are empty (a reference still to be read).
    const std::string text =
        "\xEF\xBB\xBF# references of the bench, 2 read\r\n"
        "name,X,Y,Z,red,green,blue,clear,samples,cap,int,led,offset_mode\r\n"
        "\r\n"
        "\"grey, dark\",20.1,21,22.5,300.5,310,290.25,700,20,15 15 15 15,1023 1023 900 1023,200,off\r\n"
        "  blue sky , 18.0 , 19.8 , 34.9 ,,,,,,,,,\r\n"
        "# a comment between\r\n"
        "red,21.0,12.0,5.0,400,120,60,650,10, 15 15 15 15 ,1023 1023 900 1023,200,off\r\n";
    std::string reason;
    const auto imported = ParseReferenceCsv(text, &reason);
    ASSERT_TRUE(imported) << reason;
    ASSERT_EQ(imported->references.size(), 3u);
    const CalibrationReference& grey = imported->references[0];
    EXPECT_EQ(grey.name, "grey, dark");
    EXPECT_EQ(grey.known.X, 20.1);
    EXPECT_EQ(grey.known.Z, 22.5);
    EXPECT_EQ(grey.mean, (RawLevels{300.5, 310, 290.25, 700}));
    EXPECT_EQ(grey.samples, 20);
    EXPECT_EQ(imported->references[1].name, "blue sky");
    EXPECT_EQ(imported->references[1].known.Z, 34.9);
    EXPECT_EQ(imported->references[1].samples, 0) << "to be read";
    EXPECT_EQ(imported->references[2].samples, 10);
    ASSERT_TRUE(imported->conditions);
    EXPECT_EQ(*imported->conditions, kConditions);
    EXPECT_EQ(imported->conditionsLine, 4);

    // A light by chromaticity and illuminance, known values only.
    const auto lights = ParseReferenceCsv("name,x,y,lux\nlamp A,0.44757,0.40745,50\n", &reason);
    // A light is given by chromaticity x, y and illuminance. Its known XYZ is derived through
    // FromChromaticity with that lux. With no reading columns, the table carries no conditions.
    ASSERT_TRUE(lights) << reason;
    ASSERT_EQ(lights->references.size(), 1u);
    const CalibrationReference& lamp = lights->references[0];
    ASSERT_TRUE(lamp.sourceXy);
    EXPECT_EQ(lamp.sourceXy->x, 0.44757);
    EXPECT_EQ(lamp.sourceLux, 50);
    EXPECT_DOUBLE_EQ(lamp.known.X, FromChromaticity(*lamp.sourceXy, 50)->X);
    EXPECT_FALSE(lights->conditions);
}

TEST(ReferenceCsv, TheFirstLineThatIsNoReferenceIsNamedAndNothingIsImported)
{
    // The full 13-column header. Good is a complete row under kConditions, used as valid lines
    // before the line at fault.
    const std::string header = "name,X,Y,Z,red,green,blue,clear,samples,cap,int,led,offset_mode\n";
    const std::string good = "grey,20,21,22,300,310,290,700,20,15 15 15 15,1023 1023 900 1023,200,off\n";
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
        // Left empty for faults that belong to the header or the whole line rather than one field.
        const char* column = "";  // of the field at fault, where one is
    };
    const Case cases[] = {
        {"unknown column", "name,X,Y,Z,hue\n", "line 1: unknown column \"hue\""},
        {"no name column", "X,Y,Z\n", "line 1: the header has no \"name\""},
        {"sample and light columns", "name,X,Y,Z,x\n", "line 1: the header needs the columns X, Y, Z"},
        {"readings without conditions", "name,X,Y,Z,red,green,blue,clear\n", "line 1: the header needs all of red"},
        {"a column twice", "name,X,Y,Z,X\n", "line 1: column \"X\" twice"},
        {"no header", "# nothing\n", "line 1: no header line"},
        {"no references", header, "line 1: no references"},
        {"too few fields", header + good + "grey,20,21\n", "line 3: 3 fields, the header has 13"},
        {"not a number", header + good + good + "grey,20,2l,22,,,,,,,,,\n", "line 4: \"2l\" is not a number (Y)", "Y"},
        {"no name", header + ",20,21,22,,,,,,,,,\n", "line 2: no name", "name"},
        {"negative Z", header + good + "dark,1,1,-0.5,,,,,,,,,\n", "line 3: \"dark\" has a negative X, Y or Z"},
        {"not a light", "name,x,y,lux\nlamp,0.7,0.4,10\n", "line 2: \"lamp\" has an x, y and lux that are not a colour"},
        {"readings in part", header + "grey,20,21,22,300,310,290,700,,,,,\n", "line 2: no samples", "samples"},
        {"three CAP values", header + "grey,20,21,22,300,310,290,700,20,15 15 15,1023 1023 900 1023,200,off\n",
         "line 2: \"15 15 15\" is not 4 whole numbers (cap)", "cap"},
        {"INT too large", header + "grey,20,21,22,300,310,290,700,20,15 15 15 15,1023 70000 900 1023,200,off\n",
         "line 2: int 70000 is out of range", "int"},
        {"offset mode", header + "grey,20,21,22,300,310,290,700,20,15 15 15 15,1023 1023 900 1023,200,yes\n",
         "line 2: \"yes\" is not on or off", "offset_mode"},
        {"no samples", header + "grey,20,21,22,300,310,290,700,0,15 15 15 15,1023 1023 900 1023,200,off\n",
         "line 2: samples 0 is out of range", "samples"},
        {"level out of range", header + "grey,20,21,22,300,1310,290,700,20,15 15 15 15,1023 1023 900 1023,200,off\n",
         "line 2: green 1310 is out of range", "green"},
        {"saturated", header + good + "white,95,100,108,1023,1000,990,1023,20,15 15 15 15,1023 1023 900 1023,200,off\n",
         "line 3: \"white\" is not a reference: saturated: red at 1023"},
        {"at 0 in offset mode",
         header + "grey,20,21,22,0,310,290,700,20,15 15 15 15,1023 1023 900 1023,200,on\n",
         "line 2: \"grey\" is not a reference: saturated: red at 0 in offset mode"},
        {"other conditions", header + good + "\n" + "red,21,12,5,400,120,60,650,10,15 15 15 15,1023 1023 900 1023,201,off\n",
         "line 4: other conditions than line 2's"},
        {"open quote", header + good + "\"grey,20,21,22,,,,,,,,,\n", "line 3: a quote is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        ReferenceCsvProblem problem;
        // Every case must fail. Its reason must begin with the expected text, and problem must
        // agree with that reason.
        EXPECT_FALSE(ParseReferenceCsv(c.text, &reason, &problem));
        EXPECT_EQ(reason.substr(0, std::string(c.reason).size()), c.reason) << reason;
        // Compares "line N:" built from problem.line with the reason up to its first colon. This
        // way the structured line number and the message can never disagree.
        EXPECT_EQ("line " + std::to_string(problem.line) + ":", reason.substr(0, reason.find(':') + 1));
        // An empty column means the fault belongs to no single field, as for header errors or a
        // saturated row.
        EXPECT_EQ(problem.column, c.column);
    }
}

}  // namespace
}  // namespace velk
