// SPDX-License-Identifier: MIT
// The calibration file, the conditions a reading must share with it, and the
// calibrated fields in the reading record's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "sensor/calibrated_average.h"
#include "sensor/calibration_file.h"
#include "sensor/record_csv.h"
#include "sensor/record_jsonl.h"

namespace velk {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// The conditions that every reference and reading in these tests is taken under: CAP 15 and INT
// 1023 on all four channels, LED level 100 and offset mode off. AddReference refuses a reference
// under any other conditions, and WhyNotCalibrated compares a reading's known conditions with
// these.
const MeasuringConditions kConditions{{{15, 15, 15, 15}, {1023, 1023, 1023, 1023}}, 100, false};

// Builds a fitted calibration from six surface patches and one lamp. Each raw mean is the known X,
// Y and Z times ten, so the Linear4 fit should map levels back to XYZ. Only the first reference is
// given a spread, so the round-trip test can check one reference with a spread and the others
// without.
Calibration Fitted()
{
    Calibration cal;
    // An ideal sensor: X, Y and Z times ten, plus a clear channel of its own.
    const Xyz colours[] = {{95, 100, 109}, {41, 21, 2}, {36, 72, 12}, {18, 7, 95}, {20, 20, 22}, {77, 93, 14}};
    // Clear is 5(X+Y)+300+i. Without the +i it would equal 0.5 red + 0.5 green + 300 for every
    // patch, an exact linear function of the other channels. With it, patch 3 (i = 2, X 36, Y 72)
    // reads 5·108+302 = 842.
    for (int i = 0; i < 6; ++i) {
        const Xyz& c = colours[i];
        // The fields are the name, no source chromaticity, a lux of 0, the known XYZ, the raw mean
        // levels, 20 samples and no spread.
        CalibrationReference r{"patch " + std::to_string(i + 1), {}, 0.0, c,
                               {10 * c.X, 10 * c.Y, 10 * c.Z, 5 * (c.X + c.Y) + 300 + i}, 20, std::nullopt};
        // A null reason pointer asks for no explanation. Only success is checked here.
        EXPECT_TRUE(AddReference(cal, r, kConditions, nullptr));
    }
    // The lamp is given by its chromaticity and a lux of 50 instead of an XYZ. Its known XYZ is
    // derived just below, so after a reload its Y must come back as 50.
    CalibrationReference lamp{"lamp", Chromaticity{0.44757, 0.40745}, 50.0, {}, {}, 10, std::nullopt};
    // Derives the lamp's XYZ from its xy at luminance 50 before the raw mean is built from that
    // XYZ.
    lamp.known = *FromChromaticity(*lamp.sourceXy, 50.0);
    lamp.mean = {10 * lamp.known.X, 10 * lamp.known.Y, 10 * lamp.known.Z, 5 * (lamp.known.X + lamp.known.Y) + 300};
    EXPECT_TRUE(AddReference(cal, lamp, kConditions, nullptr));
    // The spread is set after AddReference has copied the reference into the calibration, so it
    // goes straight into the stored first reference.
    cal.references[0].spread = RawLevels{1.5, 0.5, 0.25, 2.0};
    const CalibrationFit fit = Fit(cal, CalibrationModel::Linear4);
    EXPECT_TRUE(fit.ok) << fit.reason;
    return cal;
}

// Writing, parsing and writing again must give the same text byte for byte, and every part of the
// fit must survive: matrix, model, reason, cross-validation and the models that were tried.
TEST(CalibrationFile, ReadsBackWhatItWrote)
{
    const Calibration cal = Fitted();
    const std::string text = CalibrationJson(cal);
    std::string reason;
    const auto back = ParseCalibration(text, &reason);
    ASSERT_TRUE(back) << reason;
    EXPECT_EQ(CalibrationJson(*back), text);
    // Seven references: the six patches and the lamp, in the order added.
    ASSERT_EQ(back->references.size(), 7u);
    ASSERT_TRUE(back->references[6].sourceXy);
    EXPECT_NEAR(back->references[6].known.Y, 50.0, 1e-12);
    ASSERT_TRUE(back->fit);
    EXPECT_EQ(back->fit->matrix.rows, cal.fit->matrix.rows);
    EXPECT_EQ(back->fit->matrix.model, CalibrationModel::Linear4);
    EXPECT_EQ(back->fit->why, "linear4, as asked");
    ASSERT_TRUE(back->fit->crossValidated);
    EXPECT_EQ(back->fit->crossValidation, cal.fit->crossValidation);
    // The fit records four candidate models, and the refusal recorded for the last one must read
    // back unchanged.
    ASSERT_EQ(back->fit->models.size(), 4u);
    EXPECT_EQ(back->fit->models[3].refused, cal.fit->models[3].refused);
    EXPECT_EQ(back->references[0].spread, cal.references[0].spread);
    EXPECT_FALSE(back->references[1].spread);
    EXPECT_EQ(back->conditions, kConditions);

    // The directory name carries the process id, so test runs at the same time do not share a
    // file.
    const auto dir = std::filesystem::temp_directory_path() / ("velk-cal-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(SaveCalibration(cal, dir / "cal.json", &reason)) << reason;
    const auto loaded = LoadCalibration(dir / "cal.json", &reason);
    ASSERT_TRUE(loaded) << reason;
    EXPECT_EQ(CalibrationJson(*loaded), text);
    // Loading a file that does not exist fails, and the reason names the file.
    EXPECT_FALSE(LoadCalibration(dir / "missing.json", &reason));
    EXPECT_NE(reason.find("missing.json"), std::string::npos) << reason;
    std::filesystem::remove_all(dir);
}

// Each case spoils one thing of a valid file; the reason names it.
TEST(CalibrationFile, RefusesHostileFilesWithTheReason)
{
    using Json = nlohmann::ordered_json;
    // An ordered_json keeps the key order of the written file, so each case differs from a valid
    // file only by its one edit.
    const Json good = Json::parse(CalibrationJson(Fitted()));
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    // Copies the valid document, applies one change and serialises it without indentation.
    auto with = [&](auto change) {
        Json j = good;
        change(j);
        return j.dump();
    };
    // Each case must fail to parse, and its reason must contain the expected text. A version given
    // as a string counts as no version. Setting version 1 on a file that has a spread is refused
    // as an unknown field, so version 1 files do not accept "spread".
    const Case cases[] = {
        {"empty", "", "not valid JSON"},
        {"not JSON", "CAP 15", "not valid JSON"},
        {"cut short", good.dump().substr(0, 200), "not valid JSON"},
        {"a list", "[1,2,3]", "not a calibration"},
        {"another format", with([](Json& j) { j["format"] = "other"; }), "not a calibration"},
        {"no version", with([](Json& j) { j.erase("version"); }), "no version"},
        {"a later version", with([](Json& j) { j["version"] = 3; }), "version 3 is not known"},
        {"version as text", with([](Json& j) { j["version"] = "1"; }), "no version"},
        {"an unknown field", with([](Json& j) { j["extra"] = 1; }), "unknown field \"extra\""},
        {"LED out of range", with([](Json& j) { j["conditions"]["led"] = 256; }), "the LED level 256 is out of range (0 to 255)"},
        {"negative CAP", with([](Json& j) { j["conditions"]["cap"][0] = -1; }), "CAP -1 is out of range (0 to 255)"},
        {"huge INT", with([](Json& j) { j["conditions"]["int"][3] = 1e30; }), "INT is not a whole number"},
        {"three CAP values", with([](Json& j) { j["conditions"]["cap"].erase(3); }), "CAP is not a list of 4"},
        {"offset mode as a number", with([](Json& j) { j["conditions"]["offset_mode"] = 1; }), "offset mode"},
        {"no conditions", with([](Json& j) { j.erase("conditions"); }), "without the conditions"},
        {"white of two numbers", with([](Json& j) { j["white"] = {95, 100}; }), "the white is not a list of 3"},
        {"white of zero", with([](Json& j) { j["white"] = {0, 100, 100}; }), "the white is not positive"},
        {"text for a number", with([](Json& j) { j["references"][0]["mean"][1] = "512"; }), "is not a number"},
        {"a null reading", with([](Json& j) { j["references"][0]["mean"][1] = nullptr; }), "is not a number"},
        {"negative XYZ", with([](Json& j) { j["references"][2]["xyz"][2] = -3; }), "reference 3 has a negative X, Y or Z"},
        {"both xyz and xy", with([](Json& j) { j["references"][0]["xy"] = {0.3, 0.3}; }), "either"},
        {"a source below y 0", with([](Json& j) { j["references"][6]["xy"] = {0.3, 0.0}; }), "not a colour"},
        {"no samples", with([](Json& j) { j["references"][1]["samples"] = 0; }), "samples of reference 2"},
        {"a name that is a number", with([](Json& j) { j["references"][1]["name"] = 7; }), "name of reference 2"},
        {"a matrix of two rows", with([](Json& j) { j["fit"]["matrix"].erase(2); }), "3 rows"},
        {"a short row", with([](Json& j) { j["fit"]["matrix"][0].erase(0); }), "does not have 4 numbers"},
        {"an unknown model", with([](Json& j) { j["fit"]["model"] = "cubic"; }), "the model \"cubic\" is not known"},
        {"another model's terms", with([](Json& j) { j["fit"]["terms"] = {"R", "G", "B"}; }), "not those of linear4"},
        {"a residual too few", with([](Json& j) { j["fit"]["residuals"].erase(0); }), "do not match"},
        {"a leave-one-out error too many", with([](Json& j) { j["fit"]["cross_validation"].push_back(1.0); }),
         "do not match"},
        {"a summary without its median", with([](Json& j) { j["fit"]["cross_validated"].erase("median"); }),
         "has no \"median\""},
        {"a negative spread", with([](Json& j) { j["references"][0]["spread"][2] = -1; }), "spread of reference 1"},
        {"a spread in version 1", with([](Json& j) { j["version"] = 1; }), "unknown field"},
        {"an overflowing number", [&] {
             // The compact dump has no spaces, so the value starts right after the six characters
             // of "p90": and runs to the next comma. That value is replaced with 1e999.
             std::string t = good.dump();
             const auto at = t.find("\"p90\":") + 6;
             return t.substr(0, at) + "1e999" + t.substr(t.find(',', at));
         }(), "not valid JSON"},  // the parser refuses a number past the double range
    };
    // SCOPED_TRACE labels any failure with the case's name, because all cases run in one loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        EXPECT_FALSE(ParseCalibration(c.text, &reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// A file of the first version: a matrix of three or four columns and its
// residuals, read as the linear model; written back as the second version.
TEST(CalibrationFile, AVersionOneFileStillLoads)
{
    // A version 1 file with three matrix columns and a fourth column of zeros, plus zero
    // residuals. It must read as the Linear3 model, marked exact and not cross-validated.
    const char* const text = R"({"format": "velk-calibration", "version": 1,
        "conditions": {"cap": [15, 15, 15, 15], "int": [1023, 1023, 1023, 1023], "led": 100, "offset_mode": false},
        "white": [95.047, 100.0, 108.883],
        "references": [
          {"name": "a", "xyz": [41, 21, 2], "mean": [410, 210, 20, 400], "samples": 20},
          {"name": "b", "xyz": [36, 72, 12], "mean": [360, 720, 120, 700], "samples": 20},
          {"name": "c", "xy": [0.3, 0.3], "lux": 50, "mean": [500, 500, 666.7, 900], "samples": 5}],
        "fit": {"columns": 3, "matrix": [[0.1, 0, 0, 0], [0, 0.1, 0, 0], [0, 0, 0.1, 0]],
                "residuals": [0, 0, 0], "mean_residual": 0, "max_residual": 0}})";
    std::string reason;
    const auto cal = ParseCalibration(text, &reason);
    ASSERT_TRUE(cal) << reason;
    ASSERT_TRUE(cal->fit);
    EXPECT_EQ(cal->fit->matrix.model, CalibrationModel::Linear3);
    EXPECT_TRUE(cal->fit->exact);
    EXPECT_FALSE(cal->fit->crossValidated);
    EXPECT_NE(cal->fit->why.find("version 1"), std::string::npos);
    EXPECT_FALSE(cal->references[0].spread);
    // Reference b reads (360, 720, 120, 700). The Y row takes 0.1 × green, giving 0.1 × 720 = 72,
    // its known Y.
    EXPECT_NEAR(cal->fit->matrix.Apply(cal->references[1].mean).Y, 72.0, 1e-9);
    // Writing the version 1 calibration and parsing it again yields a version 2 file with the same
    // matrix.
    const auto again = ParseCalibration(CalibrationJson(*cal), &reason);
    ASSERT_TRUE(again) << reason;
    EXPECT_EQ(nlohmann::json::parse(CalibrationJson(*again))["version"], 2);
    EXPECT_EQ(again->fit->matrix.rows, cal->fit->matrix.rows);
}

// A reference read too weakly or too unsteadily is doubted, with its figures.
TEST(CalibrationFile, AReferenceThatIsWeakOrUnsteadyIsDoubted)
{
    // A grey reference whose levels are high and whose spread is small draws no doubt.
    CalibrationReference r{"grey", {}, 0.0, {20, 21, 23}, {200, 220, 180, 400}, 20, RawLevels{1, 1, 1, 2}};
    EXPECT_FALSE(ReferenceDoubt(r));
    // The highest channel is only 18.5 counts, so the reference is doubted as too weak, with that
    // figure in the text.
    r.mean = {12, 15, 9, 18.5};
    const auto weak = ReferenceDoubt(r);
    ASSERT_TRUE(weak);
    EXPECT_NE(weak->find("the highest channel reads 18.5 counts"), std::string::npos) << *weak;
    r.mean = {200, 220, 180, 400};
    // Green's spread of 30 against its mean of 220 is 13.6 %, which the message rounds to 14 %.
    r.spread = RawLevels{1, 30, 1, 2};
    const auto unsteady = ReferenceDoubt(r);
    ASSERT_TRUE(unsteady);
    EXPECT_NE(unsteady->find("green's readings vary by 30 counts"), std::string::npos) << *unsteady;
    EXPECT_NE(unsteady->find("14 %"), std::string::npos) << *unsteady;
}

TEST(CalibrationFile, ALoadedFileNamesItselfInTheReason)
{
    // A per-process file name in the temporary directory.
    const auto file = std::filesystem::temp_directory_path() / ("velk-cal-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << "{\"format\": \"velk-calibration\", \"version\": 9}";
    std::string reason;
    EXPECT_FALSE(LoadCalibration(file, &reason));
    // The load reason is the path, a colon, then the parse reason, and it states the range of
    // versions that can be read.
    EXPECT_EQ(reason, file.string() + ": version 9 is not known (this program reads versions 1 to 2)");
    // 2 << 20 is 2,097,152 bytes. The file is padded with zero bytes to that size, and the reason
    // given is the size, not the content.
    std::filesystem::resize_file(file, 2 << 20);
    EXPECT_FALSE(LoadCalibration(file, &reason));
    EXPECT_NE(reason.find("too large"), std::string::npos) << reason;
    std::filesystem::remove(file);
}

// A reference under other conditions is refused and leaves the existing fit in place. An accepted
// reference clears the fit, so it must be fitted again.
TEST(CalibrationFile, ReferencesShareTheirConditionsAndAreNotSaturated)
{
    Calibration cal = Fitted();
    MeasuringConditions other = kConditions;
    other.ledLevel = 99;
    std::string reason;
    EXPECT_FALSE(AddReference(cal, cal.references[0], other, &reason));
    EXPECT_NE(reason.find("LED 99"), std::string::npos) << reason;
    EXPECT_TRUE(cal.fit) << "a refused reference leaves the fit";
    EXPECT_TRUE(AddReference(cal, cal.references[0], kConditions, &reason));
    EXPECT_FALSE(cal.fit) << "a new reference makes the fit stale";

    const auto at = system_clock::time_point(milliseconds(0));
    // 1022 is below the top of the range on every channel, so this reading is not saturated. A raw
    // 1023 on clear is.
    EXPECT_FALSE(SaturationOf(MakeReadingRecord({1022, 500, 930, 1022}, at), false));
    EXPECT_EQ(SaturationOf(MakeReadingRecord({500, 500, 500, 1023}, at), false), "saturated: clear at 1023");
    // The blue gain lifts 931 to 1023 on screen, but the raw level is not clipped.
    EXPECT_FALSE(SaturationOf(MakeReadingRecord({500, 500, 931, 600}, at), false));
    // A zero level counts as saturation only in offset mode.
    EXPECT_FALSE(SaturationOf(MakeReadingRecord({0, 500, 500, 600}, at), false));
    EXPECT_EQ(SaturationOf(MakeReadingRecord({0, 500, 500, 600}, at), true), "saturated: red at 0 in offset mode");
}

// The steps share one KnownConditions and run in order, so each step starts from what the step
// before left. The reason names the first condition that is unknown or differs.
TEST(CalibrationFile, AReadingIsCalibratedOnlyUnderTheCalibrationsConditions)
{
    const Calibration cal = Fitted();
    KnownConditions known;
    struct Step {
        const char* what;
        std::function<void(KnownConditions&)> change;
        const char* reason;  // nullptr: calibrated
    };
    const Step steps[] = {
        {"nothing known", [](KnownConditions&) {}, "LED level is not known"},
        {"LED known", [](KnownConditions& k) { k.ledLevel = 100; }, "offset mode is not known"},
        {"offset mode known", [](KnownConditions& k) { k.offsetMode = false; }, "CAP and INT are not known"},
        {"all known", [](KnownConditions& k) { k.gains = kConditions.gains; }, nullptr},
        {"another LED level", [](KnownConditions& k) { k.ledLevel = 101; }, "LED level 101, the calibration's is 100"},
        {"offset mode on", [](KnownConditions& k) { k.ledLevel = 100, k.offsetMode = true; }, "offset mode on"},
        {"another INT", [](KnownConditions& k) { k.offsetMode = false, k.gains->integration.blue = 1000; }, "INT differs"},
        {"another CAP", [](KnownConditions& k) { k.gains = kConditions.gains, k.gains->cap.red = 8; }, "CAP differs"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change(known);
        const auto why = WhyNotCalibrated(cal, known);
        if (s.reason == nullptr) EXPECT_FALSE(why) << *why;
        else {
            ASSERT_TRUE(why);
            EXPECT_NE(why->find(s.reason), std::string::npos) << *why;
        }
    }
    // Even with matching conditions, a calibration without a fit calibrates nothing.
    Calibration unfitted = cal;
    unfitted.fit.reset();
    EXPECT_EQ(WhyNotCalibrated(unfitted, {kConditions.gains, 100, false}), "the calibration has not been fitted");
}

// The same levels and time as the record tests use.
ReadingRecord SampleReading() { return MakeReadingRecord({611, 287, 101, 777}, system_clock::time_point(milliseconds(1765551557250))); }

// Without a calibration the files are as they always were; with one, the
// calibrated fields follow, empty (CSV) or absent (JSON) when the reading was
// not calibrated.
TEST(CalibrationFile, RecordsCarryTheCalibratedFields)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Here the only difference between the files is whether a calibration is attached.
    const Calibration cal = Fitted();
    ReadingRecord plain = SampleReading();
    const std::string plainCsv = CsvRecord(plain), plainJson = JsonLine(plain);
    EXPECT_EQ(CsvHeader(), "time,red,green,blue,blue_gained,clear,hue,saturation,value,hue_shown,saturation_shown,"
                           "value_shown\n");
    // A plain record has no calibrated column, so neither file mentions calibration.
    EXPECT_EQ(plainCsv.find("true"), std::string::npos);
    EXPECT_EQ(plainJson.find("calibrated"), std::string::npos);

    ReadingRecord lit = plain;
    // These are the ideal sensor's levels for X 95, Y 100, Z 108.9. Clear is 5·(95+100)+300 =
    // 1275, so Y should come out near 100.
    lit.red = 950, lit.green = 1000, lit.blue = 1089, lit.clear = 5 * (95 + 100) + 300;
    lit.calibration = CalibrateReading(cal, lit, std::nullopt);
    ASSERT_TRUE(lit.calibration->calibrated);
    EXPECT_NEAR(lit.calibration->colour.xyz.Y, 100.0, 0.01);
    ASSERT_TRUE(lit.calibration->colour.cct);

    const std::string csv = CsvRecord(lit);
    EXPECT_EQ(CsvHeader(true), "time,red,green,blue,blue_gained,clear,hue,saturation,value,hue_shown,"
                               "saturation_shown,value_shown,X,Y,Z,x,y,cct,duv,L,a,b,calibrated\n");
    // The calibrated CSV line parses back with its XYZ, duv and Lab values unchanged.
    const auto back = ParseCsvRecord(csv);
    ASSERT_TRUE(back && back->calibration && back->calibration->calibrated);
    EXPECT_EQ(back->calibration->colour.xyz.Z, lit.calibration->colour.xyz.Z);
    EXPECT_EQ(back->calibration->colour.cct->duv, lit.calibration->colour.cct->duv);
    EXPECT_EQ(back->calibration->colour.lab.b, lit.calibration->colour.lab.b);
    // The calibrated line begins with the same 30 characters as the plain one.
    EXPECT_EQ(csv.substr(0, plainCsv.size() - 1).substr(0, 30), plainCsv.substr(0, 30));

    const auto json = nlohmann::json::parse(JsonLine(lit));
    EXPECT_EQ(json["calibrated"], true);
    EXPECT_DOUBLE_EQ(json["Y"].get<double>(), lit.calibration->colour.xyz.Y);
    EXPECT_DOUBLE_EQ(json["cct"].get<double>(), lit.calibration->colour.cct->kelvin);
    EXPECT_DOUBLE_EQ(json["L"].get<double>(), lit.calibration->colour.lab.L);

    // This reading is still calibrated, but has no correlated colour temperature.
    ReadingRecord green = lit;  // far from the Planckian locus: no temperature
    green.red = 100, green.green = 900, green.blue = 100;
    green.calibration = CalibrateReading(cal, green, std::nullopt);
    ASSERT_TRUE(green.calibration->calibrated);
    EXPECT_FALSE(green.calibration->colour.cct);
    // With no temperature, JSON writes cct as null and CSV leaves the cct and duv fields empty.
    EXPECT_TRUE(nlohmann::json::parse(JsonLine(green))["cct"].is_null());
    EXPECT_NE(CsvRecord(green).find(",,,"), std::string::npos);

    // A refused calibration adds ten empty fields and "false" to the CSV line. JSON gains only
    // "calibrated":false before the closing brace.
    ReadingRecord not_ = plain;
    not_.calibration = CalibrateReading(cal, not_, "the LED level is not known");
    EXPECT_FALSE(not_.calibration->calibrated);
    EXPECT_EQ(CsvRecord(not_), plainCsv.substr(0, plainCsv.size() - 1) + ",,,,,,,,,,,false\n");
    EXPECT_EQ(JsonLine(not_), plainJson.substr(0, plainJson.size() - 2) + ",\"calibrated\":false}\n");
    const auto notBack = ParseCsvRecord(CsvRecord(not_));
    ASSERT_TRUE(notBack && notBack->calibration);
    EXPECT_FALSE(notBack->calibration->calibrated);
    // A value in a calibrated field is refused when calibrated is false, and so is any word but
    // true or false.
    EXPECT_FALSE(ParseCsvRecord(plainCsv.substr(0, plainCsv.size() - 1) + ",1,,,,,,,,,,false\n"));
    EXPECT_FALSE(ParseCsvRecord(plainCsv.substr(0, plainCsv.size() - 1) + ",,,,,,,,,,,maybe\n"));
}

// Several readings as one: the colour of their mean levels, the standard
// deviation of one reading's values (the ideal sensor's X is red / 10), the
// last N held as they come, and a reading under other conditions starting
// over.
TEST(CalibratedAverage, IsTheColourOfTheMeanLevelsWithTheSpreadOfOneReading)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const Calibration cal = Fitted();
    // Readings that differ only in red, so only the values that follow red should vary.
    auto reading = [&](int red) {
        ReadingRecord r = SampleReading();
        r.red = red, r.green = 1000, r.blue = 1089, r.clear = 5 * (95 + 100) + 300;
        r.calibration = CalibrateReading(cal, r, std::nullopt);
        return r;
    };
    // Keeps at most four readings. With none, there is no mean.
    CalibratedAverage average(4);
    EXPECT_FALSE(average.Mean(cal));
    for (int red : {940, 960, 940, 960}) average.Add(reading(red));
    ASSERT_TRUE(average.Full());
    auto mean = average.Mean(cal);
    ASSERT_TRUE(mean && mean->calibration && mean->calibration->calibrated && mean->calibration->spread);
    EXPECT_EQ(mean->red, 950);
    // Four reds averaging 950 give X = 950 / 10 = 95, the same as one reading at 950.
    EXPECT_NEAR(mean->calibration->colour.xyz.X, 95.0, 1e-6);
    EXPECT_NEAR(mean->calibration->colour.xyz.X, reading(950).calibration->colour.xyz.X, 1e-9);
    const CalibratedSpread& spread = *mean->calibration->spread;
    EXPECT_EQ(spread.readings, 4);
    // 94, 96, 94, 96: each 1 from the mean; the sample deviation is √(4/3).
    ASSERT_TRUE(spread.deviation[0]);
    EXPECT_NEAR(*spread.deviation[0], std::sqrt(4.0 / 3.0), 1e-6);
    // The ideal sensor's Y comes from green alone.
    EXPECT_NEAR(*spread.deviation[1], 0.0, 1e-9) << "Y does not follow red";
    EXPECT_GT(*spread.deviation[3], 0.0) << "x does";

    // The window now holds 960, 940, 960 and 980, whose mean is 960.
    average.Add(reading(980));  // the oldest (940) goes
    EXPECT_EQ(average.Mean(cal)->red, 960);
    // Shrinking to two keeps the newest, 960 and 980: mean 970.
    average.Resize(2);
    EXPECT_EQ(average.Mean(cal)->red, 970);
    EXPECT_EQ(average.Mean(cal)->calibration->spread->readings, 2);

    // A reading calibrated under other conditions empties the average instead of being mixed in.
    ReadingRecord other = reading(950);
    other.calibration = CalibrateReading(cal, other, "LED level 90, the calibration's is 100");
    average.Add(other);
    EXPECT_EQ(average.Count(), 0);
    average.Add(reading(900));
    EXPECT_FALSE(average.Mean(cal)->calibration->spread->deviation[0]) << "one reading has no spread";

    // In the files: the count and the deviations after the calibrated fields.
    const std::string header = CsvHeader(true, false, true);
    EXPECT_EQ(header.substr(header.find(",calibrated,")),
              ",calibrated,readings,X_sd,Y_sd,Z_sd,x_sd,y_sd,cct_sd,duv_sd,L_sd,a_sd,b_sd\n");
    const std::string csv = CsvRecord(*mean);
    const auto fields = SplitCsvLine(csv);
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), static_cast<std::size_t>(kRecordFieldCount + kCalibratedFieldCount + kSpreadFieldCount));
    // The first field after the calibrated fields is the reading count. The next is the deviation
    // of X.
    EXPECT_EQ((*fields)[kRecordFieldCount + kCalibratedFieldCount], "4");
    EXPECT_EQ(std::stod((*fields)[kRecordFieldCount + kCalibratedFieldCount + 1]), *spread.deviation[0]);
    const auto json = nlohmann::json::parse(JsonLine(*mean));
    EXPECT_EQ(json["readings"], 4);
    EXPECT_DOUBLE_EQ(json["X_sd"].get<double>(), *spread.deviation[0]);
    // An empty spread still writes its count, 1, followed by ten empty deviation fields.
    other.calibration->spread = CalibratedSpread{};
    EXPECT_EQ(CsvRecord(other).substr(CsvRecord(other).find(",false")), ",false,1,,,,,,,,,,\n")
        << "a reading alone among averages keeps the columns";
}

}  // namespace
}  // namespace velk
