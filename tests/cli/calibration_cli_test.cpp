// SPDX-License-Identifier: MIT
// The calibration workflow of velk-cli end to end against the simulated
// board seeing targets of known XYZ through its own response, with its
// default ambient light and noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "colour/colorimetry.h"
#include "sensor/calibration_file.h"
#include "sensor/record_csv.h"
#include "simulator/simulated_board.h"
#include "tests/cli/cli_run.h"

namespace velk {
namespace {

using test::CliRun;

// This starts a simulated board whose sensor sees the given XYZ under the default ambient light
// and noise. It returns null when the board cannot start, and callers assert on that.
std::unique_ptr<sim::SimulatedBoard> BoardShowing(const Xyz& target)
{
    sim::BoardOptions options;  // default ambient light and noise
    options.targetXyz = std::array<double, 3>{target.X, target.Y, target.Z};
    auto board = std::make_unique<sim::SimulatedBoard>(options);
    if (!board->Start()) return nullptr;
    return board;
}

// This writes the three values comma-separated with four decimals, the form that --xyz takes. For
// example, X 41.2, Y 35, Z 18.5 becomes "41.2000,35.0000,18.5000".
std::string List(const Xyz& c)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.4f,%.4f,%.4f", c.X, c.Y, c.Z);
    return text;
}

// A standard colour chart's patches by their published CIELAB values under
// D65 (2° observer), turned into XYZ with the D65 white.
struct Patch {
    const char* name;
    Lab lab;
};
// These twelve patches are added as references to the calibration file.
constexpr Patch kReferences[] = {
    {"dark skin", {37.77320582, 12.59128198, 13.73769561}},     {"blue sky", {50.22174301, -2.30111402, -21.54911359}},
    {"foliage", {43.04120381, -14.9435302, 22.05079801}},       {"bluish green", {70.91359483, -33.08127098, 0.267569665}},
    {"orange", {62.03635424, 33.60758734, 56.36103711}},        {"purplish blue", {40.6608605, 16.04386551, -45.13955717}},
    {"blue", {29.57402748, 20.59672549, -49.21016282}},         {"green", {55.23286542, -41.2087517, 31.93417479}},
    {"red", {41.46806294, 52.74966561, 26.8685097}},            {"yellow", {81.22210753, -0.439269695, 80.26582009}},
    {"white", {96.5298366, -0.534422137, 1.181524596}},         {"neutral 6.5", {66.77572154, -0.683791931, -0.488050042}},
};
// These six patches are never added as references. They only test how well the fitted model
// predicts colours it was not fitted on.
constexpr Patch kProbes[] = {
    {"light skin", {65.43191905, 16.84716181, 17.38241346}},    {"blue flower", {55.36543671, 11.46277348, -25.15763139}},
    {"moderate red", {50.61971705, 47.69824032, 15.19530812}},  {"purple", {30.44292876, 24.88978119, -21.58988957}},
    {"yellow green", {72.28547874, -27.94505961, 57.86987406}}, {"orange yellow", {71.3861192, 15.89028483, 67.70785468}},
};

class CalibrationWorkflow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory is named by process id, so concurrent runs on one machine do not share a
        // calibration file. chart.json itself exists only after the first successful calibrate
        // add.
        dir_ = std::filesystem::temp_directory_path() / ("velk-calibration-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "chart.json").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    std::string file_;
};

TEST_F(CalibrationWorkflow, TwelvePatchesPredictSixOthersWithinOneDeltaE2000OnAverage)
{
    bool first = true;
    for (const Patch& p : kReferences) {
        SCOPED_TRACE(p.name);
        auto board = BoardShowing(FromLab(p.lab));
        ASSERT_TRUE(board);
        std::vector<std::string> args{"--port", board->DevicePath(), "calibrate", "add", "--file", file_, "--xyz",
                                      List(FromLab(p.lab)), "--name", p.name, "--samples", "10"};
        // Only the first add passes --led 100. The first reference needs an LED level, as the next
        // test shows, and later ones take it from the file.
        if (first) args.insert(args.end(), {"--led", "100"});
        first = false;
        CliRun add(args);
        ASSERT_EQ(add.Wait(), 0) << add.err;
    }
    // calibrate fit needs no board. It works on the file alone.
    CliRun fit({"calibrate", "fit", "--file", file_, "--format", "csv"});
    ASSERT_EQ(fit.Wait(), 0) << fit.err;
    // With twelve references the four-column model is expected, so standard error stays empty.
    EXPECT_EQ(fit.err, "");  // four columns: no word about a 3x3 fallback
    // The fit's CSV is printed for a person reading the test log.
    std::printf("%s", fit.out.c_str());

    double sum = 0.0, worst = 0.0;
    for (const Patch& p : kProbes) {
        SCOPED_TRACE(p.name);
        auto board = BoardShowing(FromLab(p.lab));
        ASSERT_TRUE(board);
        CliRun measure({"--port", board->DevicePath(), "measure", "--samples", "10", "--calibration", file_,
                        "--format", "jsonl"});
        ASSERT_EQ(measure.Wait(), 0) << measure.err;
        EXPECT_EQ(measure.err, "");
        // The JSON lines hold one object per series. The means of the X, Y and Z series make up
        // the calibrated colour.
        Xyz xyz;
        std::istringstream lines(measure.out);
        for (std::string line; std::getline(lines, line);) {
            const auto row = nlohmann::json::parse(line);
            if (row["series"] == "X") xyz.X = row["mean"];
            if (row["series"] == "Y") xyz.Y = row["mean"];
            if (row["series"] == "Z") xyz.Z = row["mean"];
        }
        // The error compares the patch's own Lab with the measured XYZ turned back into Lab.
        const double e = DeltaE2000(p.lab, ToLab(xyz));
        std::printf("%-14s CIEDE2000 %.3f\n", p.name, e);
        sum += e;
        worst = std::max(worst, e);
    }
    // Six probes. A sum of 5.4 gives a mean of 0.9, which passes, while a single probe at 2.6
    // fails the maximum.
    const double mean = sum / std::size(kProbes);
    std::printf("6 patches not among the references: mean CIEDE2000 %.3f, maximum %.3f\n", mean, worst);
    EXPECT_LE(mean, 1.0);
    EXPECT_LE(worst, 2.5);

    // Under other CAP and INT values the stream sets the calibration's
    // before its first record: every one is calibrated.
    auto board = BoardShowing(FromLab(kProbes[0].lab));
    ASSERT_TRUE(board);
    // This sets CAP and INT per channel, putting channel 2 at 7 and 900, away from the
    // calibration's values.
    CliRun set({"--port", board->DevicePath(), "set", "--cap", "15,15,7,15", "--int", "1023,1023,900,1023"});
    ASSERT_EQ(set.Wait(), 0) << set.err;
    CliRun stream({"--port", board->DevicePath(), "stream", "--count", "3", "--calibration", file_, "--format", "csv"});
    ASSERT_EQ(stream.Wait(), 0) << stream.err;
    EXPECT_EQ(stream.err, "");
    // After the stream, the registers hold channel 2's calibrated CAP 15 and INT 1023 and LED
    // level 100, where set had left 7 and 900. The stream wrote them before reading.
    const sim::BoardRegisters registers = board->Registers();
    EXPECT_EQ(registers.cap[2], 15u);
    EXPECT_EQ(registers.integration[2], 1023u);
    EXPECT_EQ(registers.ledLevel, 100u);
    std::istringstream lines(stream.out);
    std::string line;
    std::getline(lines, line);
    // CsvHeader(true) ends in a newline, which getline strips, so the comparison drops its last
    // character.
    EXPECT_EQ(line, std::string(CsvHeader(true), 0, CsvHeader(true).size() - 1));
    int records = 0;
    while (std::getline(lines, line)) {
        const auto r = ParseCsvRecord(line);
        // Each record must parse and carry calibration fields.
        ASSERT_TRUE(r && r->calibration) << line;
        EXPECT_TRUE(r->calibration->calibrated);
        ++records;
    }
    EXPECT_EQ(records, 3);

    // Asked to leave the board alone, a stream refuses CAP and INT that are
    // not the calibration's, and changes nothing; under the calibration's it
    // takes the LED level and offset mode as the calibration's, saying so.
    CliRun other({"--port", board->DevicePath(), "set", "--cap", "15,15,7,15"});
    ASSERT_EQ(other.Wait(), 0) << other.err;
    CliRun kept({"--port", board->DevicePath(), "stream", "--count", "1", "--calibration", file_,
                 "--keep-conditions"});
    // Status 2 and no output. cap[2] still reading 7 shows that the stream wrote no register.
    EXPECT_EQ(kept.Wait(), 2) << kept.err;
    EXPECT_NE(kept.err.find("CAP is 15,15,7,15, the calibration's 15,15,15,15"), std::string::npos) << kept.err;
    EXPECT_EQ(kept.out, "");
    EXPECT_EQ(board->Registers().cap[2], 7u);
    // This restores the calibration's CAP so that --keep-conditions can accept the board's state.
    CliRun back({"--port", board->DevicePath(), "set", "--cap", "15,15,15,15"});
    ASSERT_EQ(back.Wait(), 0) << back.err;
    CliRun keptSame({"--port", board->DevicePath(), "stream", "--count", "2", "--calibration", file_,
                     "--keep-conditions", "--format", "jsonl"});
    ASSERT_EQ(keptSame.Wait(), 0) << keptSame.err;
    EXPECT_NE(keptSame.err.find("taking the LED level to be 100 and the offset mode off"), std::string::npos)
        << keptSame.err;
    // No record in the output may be marked uncalibrated.
    EXPECT_EQ(keptSame.out.find("\"calibrated\":false"), std::string::npos) << keptSame.out;

    // --average: a record for every N readings, the colour of their mean
    // and the spread of one of them, near what single readings show.
    CliRun singles({"--port", board->DevicePath(), "stream", "--count", "20", "--calibration", file_, "--format",
                    "jsonl"});
    ASSERT_EQ(singles.Wait(), 0) << singles.err;
    std::vector<double> ys;
    std::istringstream singleLines(singles.out);
    // Twenty single calibrated readings give the reference spread of Y.
    for (std::string l; std::getline(singleLines, l);) ys.push_back(nlohmann::json::parse(l)["Y"].get<double>());
    ASSERT_EQ(ys.size(), 20u);
    double ySum = 0.0, ySquares = 0.0;
    for (double y : ys) ySum += y;
    const double yMean = ySum / 20;
    for (double y : ys) ySquares += (y - yMean) * (y - yMean);
    // This is the sample standard deviation, dividing the squared deviations by 19, that is n - 1.
    const double ySd = std::sqrt(ySquares / 19);
    // Zero spread would make the bounds below meaningless, so the board's noise must show.
    ASSERT_GT(ySd, 0.0) << "the board's noise";
    CliRun averaged({"--port", board->DevicePath(), "stream", "--count", "2", "--average", "10", "--calibration",
                     file_, "--format", "csv"});
    ASSERT_EQ(averaged.Wait(), 0) << averaged.err;
    std::istringstream averagedLines(averaged.out);
    std::getline(averagedLines, line);
    // The header is compared with its newline restored.
    EXPECT_EQ(line + "\n", CsvHeader(true, false, true));
    records = 0;
    while (std::getline(averagedLines, line)) {
        const auto f = SplitCsvLine(line);
        // The expected count is 12 + 11 + 11 = 34 fields.
        ASSERT_TRUE(f && f->size() == 12u + 11u + 11u) << line;
        // Field 23 holds the number of readings averaged, field 13 holds Y, and field 25 holds its
        // spread.
        EXPECT_EQ((*f)[23], "10") << line;
        const double y = std::stod((*f)[13]), sd = std::stod((*f)[25]);
        EXPECT_NEAR(y, yMean, 4 * ySd) << line;
        // A mean of 10 readings would spread about ySd / 3.16, just under ySd / 3. This lower
        // bound tells one reading's spread from the mean's.
        EXPECT_GT(sd, ySd / 3) << "one reading's spread, not the mean's: " << line;
        EXPECT_LT(sd, ySd * 3) << line;
        ++records;
    }
    EXPECT_EQ(records, 2);
    // An MQTT destination together with --calibration is refused with status 2.
    CliRun toBroker({"--port", board->DevicePath(), "stream", "--calibration", file_, "--mqtt", "127.0.0.1:1"});
    EXPECT_EQ(toBroker.Wait(), 2);
    EXPECT_NE(toBroker.err.find("--calibration does not go with"), std::string::npos) << toBroker.err;

    // show: each format one document. JSON lines, each an object of a kind;
    // CSV, one header and every row as long.
    CliRun jsonl({"calibrate", "show", "--file", file_, "--format", "jsonl"});
    ASSERT_EQ(jsonl.Wait(), 0) << jsonl.err;
    // This counts each kind of object in the jsonl output.
    std::map<std::string, int> kinds;
    std::istringstream jsonLines(jsonl.out);
    for (std::string l; std::getline(jsonLines, l);) {
        const auto j = nlohmann::json::parse(l, nullptr, false);
        ASSERT_TRUE(j.is_object()) << l;
        ++kinds[j["kind"].get<std::string>()];
        // Model entries that were not refused must carry leave-one-out and residual CIEDE2000
        // statistics.
        if (j["kind"] == "model" && !j.contains("refused")) {
            for (const char* key : {"loo_de2000_mean", "loo_de2000_median", "loo_de2000_p90", "loo_de2000_max",
                                    "residual_de2000_mean"})
                EXPECT_TRUE(j.contains(key)) << key << " " << l;
        }
        if (j["kind"] == "reference") {
            EXPECT_TRUE(j.contains("sd_green") && j.contains("loo_de2000")) << l;
        }
    }
    // The counts add up to 1 + 12 + 4 + 1 + 3 = 21 records, which is also the number of data rows
    // the CSV form must have below.
    EXPECT_EQ(kinds, (std::map<std::string, int>{
                         {"conditions", 1}, {"reference", 12}, {"model", 4}, {"fit", 1}, {"matrix", 3}}));
    CliRun csv({"calibrate", "show", "--file", file_, "--format", "csv"});
    ASSERT_EQ(csv.Wait(), 0) << csv.err;
    std::istringstream csvLines(csv.out);
    std::string header;
    std::getline(csvLines, header);
    EXPECT_EQ(header.rfind("kind,", 0), 0u) << header;
    // A line's fields count as one plus its commas outside double quotes, so a quoted value
    // containing commas counts once. A doubled quote inside a quoted value toggles twice and
    // cancels.
    const auto fields = [](const std::string& l) {
        std::size_t n = 1;
        bool quoted = false;
        for (char c : l) {
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) ++n;
        }
        return n;
    };
    int rows = 0;
    // Every row must have as many fields as the header.
    for (std::string l; std::getline(csvLines, l); ++rows) EXPECT_EQ(fields(l), fields(header)) << l;
    EXPECT_EQ(rows, 21);

    // A model named is the one fitted; adding a reference to a fitted file
    // fits it again and says so.
    CliRun named({"calibrate", "fit", "--file", file_, "--model", "linear4", "--format", "jsonl"});
    ASSERT_EQ(named.Wait(), 0) << named.err;
    EXPECT_NE(named.out.find(R"("kind":"fit","model":"linear4","why":"linear4, as asked")"), std::string::npos)
        << named.out;
    auto more = BoardShowing(FromLab(kProbes[1].lab));
    // The new reference has no --name and no --led. It takes the file's LED level, and because the
    // file was fitted, adding it refits.
    CliRun add({"--port", more->DevicePath(), "calibrate", "add", "--file", file_, "--xyz", List(FromLab(kProbes[1].lab)),
                "--samples", "5"});
    ASSERT_EQ(add.Wait(), 0) << add.err;
    EXPECT_NE(add.err.find("refitted with the new reference: "), std::string::npos) << add.err;
    std::string reason;
    const auto refitted = LoadCalibration(file_, &reason);
    ASSERT_TRUE(refitted && refitted->fit) << reason;
    // The twelve references plus the one just added give 13 residuals.
    EXPECT_EQ(refitted->fit->residuals.size(), 13u);
}

TEST_F(CalibrationWorkflow, RefusesWhatCannotBeAReferenceOrAFit)
{
    {  // the first reference needs the LED level
        // A file that does not exist yet has no LED level to inherit, so the add is refused with
        // status 2.
        auto board = BoardShowing({50, 50, 50});
        CliRun add({"--port", board->DevicePath(), "calibrate", "add", "--file", file_, "--xyz", "50,50,50"});
        EXPECT_EQ(add.Wait(), 2);
        EXPECT_NE(add.err.find("needs --led"), std::string::npos) << add.err;
    }
    {  // a saturated reading
        auto board = BoardShowing({95, 100, 109});
        // A bright target at LED 255 saturates a channel. Status 1 refuses it, and since it would
        // be the first reference, no file is written.
        CliRun add({"--port", board->DevicePath(), "calibrate", "add", "--file", file_, "--xyz", "95,100,109",
                    "--led", "255", "--samples", "3"});
        EXPECT_EQ(add.Wait(), 1);
        // Which channel reaches 1023 first depends on the noise of the readings.
        EXPECT_NE(add.err.find("not a reference: saturated: "), std::string::npos) << add.err;
        EXPECT_NE(add.err.find(" at 1023"), std::string::npos) << add.err;
        EXPECT_FALSE(std::filesystem::exists(file_));
    }
    // These three references are given as chromaticity 0.3,0.3 at 1 lux instead of as XYZ. They
    // are accepted at LED 80, which fixes the file's level.
    for (const Xyz& c : {Xyz{40, 40, 40}, Xyz{20, 30, 10}, Xyz{10, 10, 40}}) {
        auto board = BoardShowing(c);
        CliRun add({"--port", board->DevicePath(), "calibrate", "add", "--file", file_, "--xy", "0.3,0.3", "--lux",
                    "1", "--samples", "2", "--led", "80"});
        ASSERT_EQ(add.Wait(), 0) << add.err;
    }
    {  // a later reference under another LED level
        auto board = BoardShowing({50, 50, 50});
        // Here --led 90 contradicts the file's 80, and the add is refused with status 2, naming
        // 80.
        CliRun add({"--port", board->DevicePath(), "calibrate", "add", "--file", file_, "--xyz", "50,50,50",
                    "--led", "90"});
        EXPECT_EQ(add.Wait(), 2);
        EXPECT_NE(add.err.find("LED level 80"), std::string::npos) << add.err;
    }
    // Three references are too few to choose among models. The fit still succeeds with status 0 as
    // an exact linear3 fit and explains why on standard error.
    CliRun fit({"calibrate", "fit", "--file", file_});
    EXPECT_EQ(fit.Wait(), 0) << fit.err;
    EXPECT_NE(fit.err.find("linear3: 3 references are too few to choose a model"), std::string::npos) << fit.err;
    EXPECT_NE(fit.err.find("an exact fit"), std::string::npos) << fit.err;
    CliRun tooMany({"calibrate", "fit", "--file", file_, "--model", "linear4"});
    // Status 5: a four-term model cannot be fitted to three references.
    EXPECT_EQ(tooMany.Wait(), 5);
    EXPECT_NE(tooMany.err.find("underdetermined: 3 reference(s); linear4 has 4 terms"), std::string::npos) << tooMany.err;

    // A file that is no calibration: status 5 for every command that takes one.
    std::string text;
    {
        std::ifstream in(file_);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The file is edited as text. 9 is the length of "\"led\": 80", which is replaced by the same
    // key with 300, outside the 0 to 255 range.
    const auto led = text.find("\"led\": 80");
    ASSERT_NE(led, std::string::npos) << text;
    std::ofstream(file_) << text.substr(0, led) << "\"led\": 300" << text.substr(led + 9);
    CliRun outOfRange({"calibrate", "show", "--file", file_});
    EXPECT_EQ(outOfRange.Wait(), 5);
    // The range check names the file and the bad value, with status 5.
    EXPECT_EQ(outOfRange.err, "velk-cli: " + file_ + ": the LED level 300 is out of range (0 to 255)\n");
    // Cut to 10 bytes, the file is no longer valid JSON.
    std::filesystem::resize_file(file_, 10);
    auto board = BoardShowing({50, 50, 50});
    // Four commands each take a calibration file. Those that name a port get a live board, so the
    // file is their only fault.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"calibrate", "show", "--file", file_},
          {"calibrate", "fit", "--file", file_},
          {"--port", board->DevicePath(), "stream", "--count", "1", "--calibration", file_},
          {"--port", board->DevicePath(), "calibrate", "add", "--file", file_, "--xyz", "1,2,3"}}) {
        // The trace label takes the first three arguments: the subcommand, or --port with its
        // path.
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        CliRun broken(args);
        EXPECT_EQ(broken.Wait(), 5);
        EXPECT_EQ(broken.err, "velk-cli: " + file_ + ": not valid JSON\n");
    }
}

}  // namespace
}  // namespace velk
