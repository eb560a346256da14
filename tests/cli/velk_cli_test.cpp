// SPDX-License-Identifier: MIT
// velk-cli as a user runs it: the program against the simulated board, or the
// test's own board end, on pseudo-terminals.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

#include "device/framing.h"
#include "device/port_map.h"
#include "device/serial_port.h"
#include "sensor/record_csv.h"
#include "simulator/simulated_board.h"
#include "tests/cli/cli_run.h"
#include "tests/support/board_end.h"
#include "tests/support/pty_pair.h"
#include "tests/support/test_root.h"

namespace velk::test {
namespace {

// A frame as the boards record it: body and checksum, no carriage return.
std::string Frame(const char* body)
{
    std::string f = FormatFrame("%s", body).value_or("");
    if (!f.empty()) f.pop_back();
    return f;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::unique_ptr<sim::SimulatedBoard> StartBoard(sim::BoardOptions options = {})
{
    options.seed = 7;
    auto board = std::make_unique<sim::SimulatedBoard>(options);
    if (!board->Open() || !board->Start()) return nullptr;
    return board;
}

TEST(VelkCli, StreamWritesCsvAndJsonLinesRecordsBetweenTheStartSequenceAndActLast)
{
    for (const std::string format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        auto board = StartBoard();
        ASSERT_TRUE(board);
        CliRun cli({"--port", board->DevicePath(), "--format", format, "stream", "--count", "3"});
        ASSERT_TRUE(cli.ok());
        ASSERT_EQ(cli.Wait(), 0) << cli.err;
        const auto lines = SplitLines(cli.out);
        if (format == "csv") {
            ASSERT_EQ(lines.size(), 4u) << cli.out;
            EXPECT_EQ(lines[0] + "\n", CsvHeader());
            for (std::size_t i = 1; i < lines.size(); ++i) {
                const auto record = ParseCsvRecord(lines[i]);
                ASSERT_TRUE(record) << lines[i];
                EXPECT_EQ(CsvRecord(*record), lines[i] + "\n") << "reads back to the same text";
                EXPECT_EQ(record->blueGained, ApplyBlueGain(record->blue));
                EXPECT_EQ(record->display.hue, TruncateToInt(record->hsv.hue));
            }
        } else {
            ASSERT_EQ(lines.size(), 3u) << cli.out;
            for (const auto& line : lines) {
                const auto j = nlohmann::ordered_json::parse(line);
                std::vector<std::string> keys;
                for (const auto& item : j.items()) keys.push_back(item.key());
                EXPECT_EQ(keys, std::vector<std::string>(std::begin(kRecordFieldNames), std::end(kRecordFieldNames)));
                EXPECT_TRUE(j["time"].is_string());
                EXPECT_TRUE(j["red"].is_number_integer());
                EXPECT_TRUE(j["hue"].is_number());
                EXPECT_TRUE(j["value_shown"].is_number_integer());
            }
        }
        ASSERT_TRUE(board->WaitForFrames(3, 2000));
        const auto frames = board->Frames();
        EXPECT_EQ(frames[0], Frame("$ACV"));
        EXPECT_EQ(frames[1], Frame("$ACS0064"));
        EXPECT_EQ(frames.back(), Frame("$ACT"));
        EXPECT_EQ(frames.size(), 3u);
    }
}

TEST(VelkCli, AStopSignalEndsAStreamWithActAndEveryRecordWhole)
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        auto board = StartBoard();
        ASSERT_TRUE(board);
        CliRun cli({"--port", board->DevicePath(), "stream"});
        ASSERT_TRUE(cli.WaitForLines(3)) << cli.err;  // header and two records
        cli.Signal(sig);
        EXPECT_EQ(cli.Wait(), 0) << cli.err;
        ASSERT_EQ(cli.out.back(), '\n');
        const auto lines = SplitLines(cli.out);
        for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(ParseCsvRecord(lines[i])) << lines[i];
        ASSERT_TRUE(board->WaitForFrames(3, 2000));
        EXPECT_EQ(board->Frames().back(), Frame("$ACT"));
        // The port was let go: it opens again at once.
        PortHandle again = OpenDevice(board->DevicePath());
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        ClosePort(again);
    }
}

TEST(VelkCli, ALostLinkEndsAStreamWithFourAfterTheRecordsThatCame)
{
    sim::BoardOptions options;
    options.hangUpAfterLines = 6;  // the three handshake lines and three readings
    auto board = StartBoard(options);
    ASSERT_TRUE(board);
    CliRun cli({"--port", board->DevicePath(), "stream", "--count", "10"});
    EXPECT_EQ(cli.Wait(), 4);
    EXPECT_NE(cli.err.find("lost"), std::string::npos) << cli.err;
    EXPECT_EQ(SplitLines(cli.out).size(), 4u) << cli.out;
}

TEST(VelkCli, APortThatCannotBeOpenedExitsWithThreeNamingPathAndReason)
{
    PtyPair held;
    PortHandle holder = OpenDevice(held.slavePath());
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    struct Case {
        std::string port;
        std::string inMessage;
    };
    const Case cases[] = {
        {"/nonexistent/velk-tty", "/nonexistent/velk-tty"},
        {held.slavePath(), held.slavePath() + " is in use"},
        {"COM200", "COM200 has no device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        CliRun cli({"--port", c.port, "stream", "--count", "1"});
        EXPECT_EQ(cli.Wait(), 3);
        EXPECT_NE(cli.err.find(c.inMessage), std::string::npos) << cli.err;
        EXPECT_EQ(cli.out, "");
    }
    EXPECT_EQ(held.Drain(), "") << "the held port was never written";
    ClosePort(holder);
}

// A user outside the device's group is told which group to join, from the
// node's own group and mode; never root's group, and never a group that may
// not read and write the node.
TEST(VelkCli, NoPermissionNamesTheGroupToJoinOrAUdevRule)
{
    if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    const group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr) << "Debian has a dialout group";
    struct Case {
        gid_t group;
        mode_t mode;
        std::string advice;
    };
    const Case cases[] = {
        {dialout->gr_gid, 0660, "join the group \"dialout\" once (sudo usermod -aG dialout $USER)"},
        {0, 0660, "belongs to the group \"root\", which is not for users to join"},
        {dialout->gr_gid, 0600, "its group \"dialout\" may not read and write it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.advice);
        PtyPair pty;
        ASSERT_EQ(::chown(pty.slavePath().c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(pty.slavePath().c_str(), c.mode), 0);
        CliRun cli({"--port", pty.slavePath(), "params"},
                   {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        EXPECT_EQ(cli.Wait(), 3) << cli.err;
        EXPECT_NE(cli.err.find(pty.slavePath()), std::string::npos) << cli.err;
        EXPECT_NE(cli.err.find(c.advice), std::string::npos) << cli.err;
        EXPECT_EQ(cli.err.find("-aG root"), std::string::npos) << cli.err;
        if (c.advice.find("join the group") == std::string::npos)
            EXPECT_NE(cli.err.find("udev rule"), std::string::npos) << cli.err;
    }
}

TEST(VelkCli, ABoardThatDoesNotAnswerExitsWithFour)
{
    sim::BoardOptions options;
    options.handshakeText = "$velk lower case";
    auto board = StartBoard(options);
    ASSERT_TRUE(board);
    CliRun cli({"--port", board->DevicePath(), "params"});
    EXPECT_EQ(cli.Wait(), 4);
    EXPECT_NE(cli.err.find("$velk lower case"), std::string::npos) << cli.err;
}

// The window's profile names the ports: only the boards mapped here exist.
void WriteProfilePorts(const std::vector<std::pair<int, std::string>>& mapped)
{
    std::ofstream out(TestRoot() / "velk.INI", std::ios::trunc);
    out << "[Ports]\n";
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        std::string path;
        for (const auto& [p, device] : mapped)
            if (p == port) path = device;
        out << "COM" << port << "=" << path << "\n";
    }
}

TEST(VelkCli, DetectNamesThePortThatAnswersAndAllOfThemWithAll)
{
    sim::BoardOptions wrongOptions;
    wrongOptions.handshakeText = "$velk lower case";
    auto wrong = StartBoard(wrongOptions);
    auto first = StartBoard();
    auto second = StartBoard();
    ASSERT_TRUE(wrong && first && second);
    WriteProfilePorts({{2, wrong->DevicePath()}, {5, first->DevicePath()}, {8, second->DevicePath()}});

    CliRun one({"detect"});
    EXPECT_EQ(one.Wait(), 0) << one.err;
    EXPECT_EQ(SplitLines(one.out), (std::vector<std::string>{"port,device", "COM5," + first->DevicePath()}));
    EXPECT_NE(one.err.find("board found on COM5"), std::string::npos) << one.err;

    CliRun all({"detect", "--all"});
    EXPECT_EQ(all.Wait(), 0) << all.err;
    EXPECT_EQ(SplitLines(all.out), (std::vector<std::string>{"port,device", "COM5," + first->DevicePath(),
                                                             "COM8," + second->DevicePath()}));
    ASSERT_TRUE(second->WaitForFrames(2, 2000));
    EXPECT_EQ(second->Frames(), (std::vector<std::string>{Frame("$ACV"), Frame("$ACT")}));

    // Nothing answers: every port that exists is named with its reason.
    WriteProfilePorts({{2, wrong->DevicePath()}});
    CliRun none({"detect"});
    EXPECT_EQ(none.Wait(), 4);
    EXPECT_NE(none.err.find("COM2 (" + wrong->DevicePath() + "): "), std::string::npos) << none.err;
    std::filesystem::remove(TestRoot() / "velk.INI");
}

TEST(VelkCli, MeasureOnAConstantInputGivesNoSpread)
{
    sim::BoardOptions options;
    options.noise = 0.0;
    auto board = StartBoard(options);
    ASSERT_TRUE(board);
    CliRun cli({"--port", board->DevicePath(), "measure", "--samples", "4"});
    ASSERT_EQ(cli.Wait(), 0) << cli.err;
    const auto lines = SplitLines(cli.out);
    ASSERT_EQ(lines.size(), 9u) << cli.out;
    EXPECT_EQ(lines[0], "series,count,mean,standard_deviation,minimum,maximum");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = SplitCsvLine(lines[i]);
        ASSERT_TRUE(f && f->size() == 6u) << lines[i];
        SCOPED_TRACE((*f)[0]);
        EXPECT_EQ((*f)[1], "4");
        EXPECT_EQ((*f)[3], "0");
        EXPECT_EQ((*f)[2], (*f)[4]);
        EXPECT_EQ((*f)[4], (*f)[5]);
    }
    ASSERT_TRUE(board->WaitForFrames(3, 2000));
    EXPECT_EQ(board->Frames().back(), Frame("$ACT"));
}

// A red target with noise: hues either side of 0°. The hue's row is that of
// an angle, the other rows keep their ordinary statistics.
TEST(VelkCli, MeasureOfAHueAroundZeroGivesAMeanNextToZeroAndASmallSpread)
{
    sim::BoardOptions options;
    options.target = {0.8, 0.25, 0.25};
    options.noise = 4.0;
    options.ambient = 1.0;
    auto board = StartBoard(options);
    ASSERT_TRUE(board);
    CliRun cli({"--port", board->DevicePath(), "measure", "--samples", "30"});
    ASSERT_EQ(cli.Wait(), 0) << cli.err;
    std::map<std::string, std::vector<double>> rows;
    for (const auto& line : SplitLines(cli.out)) {
        const auto f = SplitCsvLine(line);
        ASSERT_TRUE(f && f->size() == 6u) << line;
        if ((*f)[0] == "series") continue;
        for (std::size_t i = 1; i < 6; ++i) rows[(*f)[0]].push_back(std::stod((*f)[i]));
    }
    const auto& hue = rows["hue"];
    ASSERT_EQ(hue.size(), 5u) << cli.out;
    auto signedAngle = [](double h) { return h > 180 ? h - 360 : h; };
    EXPECT_EQ(hue[0], 30);
    EXPECT_NEAR(signedAngle(hue[1]), 0.0, 2.0) << cli.out;
    EXPECT_GT(hue[2], 0.0);
    EXPECT_LT(hue[2], 2.0) << cli.out;
    // The arc's ends lie either side of 0 and hold the mean.
    EXPECT_GT(hue[3], 350.0) << cli.out;
    EXPECT_LT(hue[4], 10.0) << cli.out;
    EXPECT_LE(signedAngle(hue[3]), signedAngle(hue[1]));
    EXPECT_LE(signedAngle(hue[1]), hue[4]);
    const auto& red = rows["red"];
    ASSERT_EQ(red.size(), 5u);
    EXPECT_LE(red[3], red[1]);
    EXPECT_LE(red[1], red[4]);
    EXPECT_GT(red[2], 0.0);
}

// A command stopped before it was done exits 1, measure with the statistics
// of the readings it has; a stream whose reader went away ends quietly with
// 1; a stream stopped by a signal is done (0, above).
TEST(VelkCli, AMeasureStoppedEarlyAndAStreamWhoseReaderWentAwayExitWithOne)
{
    {
        auto board = StartBoard();
        ASSERT_TRUE(board);
        CliRun cli({"--port", board->DevicePath(), "measure", "--samples", "1000"});
        // The handshake's lines and five readings sent: some of them are in
        // when the signal comes, not necessarily all.
        ASSERT_TRUE(board->WaitForLines(3 + 5, 5000));
        cli.Signal(SIGINT);
        EXPECT_EQ(cli.Wait(), 1) << cli.err;
        EXPECT_NE(cli.err.find("stopped by SIGINT after"), std::string::npos) << cli.err;
        const auto lines = SplitLines(cli.out);
        ASSERT_EQ(lines.size(), 9u) << cli.out;
        const auto red = SplitCsvLine(lines[1]);
        ASSERT_TRUE(red && red->size() == 6u) << lines[1];
        EXPECT_EQ((*red)[0], "red");
        EXPECT_GE(std::stoi((*red)[1]), 1);
        EXPECT_LT(std::stoi((*red)[1]), 1000);
        ASSERT_TRUE(board->WaitForFrames(3, 2000));
        EXPECT_EQ(board->Frames().back(), Frame("$ACT"));
    }
    {
        auto board = StartBoard();
        ASSERT_TRUE(board);
        CliRun cli({"--port", board->DevicePath(), "stream", "--count", "50"});
        ASSERT_TRUE(cli.WaitForLines(2)) << cli.err;
        cli.CloseOutput();
        EXPECT_EQ(cli.Wait(), 1);
        EXPECT_EQ(cli.err, "");
        ASSERT_TRUE(board->WaitForFrames(3, 2000));
        EXPECT_EQ(board->Frames().back(), Frame("$ACT"));
        EXPECT_LT(board->Counters().readingsSent, 50u);
    }
}

// A word in the command's place that is no command is named, wherever the
// common options stand.
TEST(VelkCli, AnUnknownCommandIsNamed)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--port", "X", "frob"}, {"frob", "--port", "X"}, {"-v", "frob"}}) {
        SCOPED_TRACE(args[0]);
        CliRun cli(args);
        EXPECT_EQ(cli.Wait(), 2);
        EXPECT_NE(cli.err.find("unknown command \"frob\""), std::string::npos) << cli.err;
        EXPECT_EQ(cli.err.find("subcommand"), std::string::npos) << cli.err;
    }
    CliRun none({"--port", "X"});
    EXPECT_EQ(none.Wait(), 2);
    EXPECT_NE(none.err.find("a command is required"), std::string::npos) << none.err;
}

TEST(VelkCli, ParamsShowsNegativeAndWideValuesAsTheWindowsFieldsWould)
{
    std::unique_ptr<BoardEnd> board;
    board = std::make_unique<BoardEnd>([&](const std::string& frame) {
        if (frame.rfind("$ACR", 0) == 0)
            board->Send("$ADR0F,FFFFFFFF,00,3,03FF,10000,0,1FF,FFFFFF80,7F,FFFFFFFF,80000000*00\n");
    });
    ASSERT_TRUE(board->ok());
    CliRun cli({"--port", board->DevicePath(), "params"});
    ASSERT_EQ(cli.Wait(), 0) << cli.err;
    EXPECT_EQ(cli.out,
              "register,red,green,blue,clear\n"
              "CAP,15,4294967295,0,3\n"
              "INT,1023,65536,0,511\n"
              "OFFSET,-128,127,-1,-2147483648\n");
    ASSERT_TRUE(board->WaitForFrame(Frame("$ACT")));
    const auto frames = board->Frames();
    EXPECT_EQ(frames, (std::vector<std::string>{Frame("$ACV"), Frame("$ACS0064"), Frame("$ACR"), Frame("$ACT")}));
}

TEST(VelkCli, CommandsSendTheWindowsFramesInItsOrderWithActLast)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> frames;  // between "$ACS0064" and "$ACT"
    };
    const Case cases[] = {
        {{"led", "200"}, {Frame("$ACLC8")}},
        {{"offset", "on"}, {Frame("$ACO01")}},
        {{"offset", "off"}, {Frame("$ACO00")}},
        {{"reset"}, {Frame("$ACH"), Frame("$ACW0F,0F,0F,0F,03FF,03FF,03FF,03FF"), Frame("$ACO00")}},
        {{"set", "--cap", "1,2,3,15", "--int", "10,20,30,1023"}, {Frame("$ACW01,02,03,0F,000A,0014,001E,03FF")}},
        // INT not given: the board's values, read first
        {{"set", "--cap", "1,2,3,4"}, {Frame("$ACR"), Frame("$ACW01,02,03,04,0064,00C8,012C,0190")}},
        // levels 100, 200, 91 (B' 100), 50 over INT 100, 200, 300, 400: mean 133, clear capped
        {{"balance"}, {Frame("$ACR"), Frame("$ACW05,06,07,08,0085,0085,018F,03FF")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        std::unique_ptr<BoardEnd> board;
        board = std::make_unique<BoardEnd>([&](const std::string& frame) {
            if (frame.rfind("$ACR", 0) == 0) board->Send("$ADR05,06,07,08,0064,00C8,012C,0190,0,0,0,0*00\n");
        });
        ASSERT_TRUE(board->ok());
        board->SetLine("$ADD0064,00C8,005B,0032*00\n");
        std::vector<std::string> args{"--port", board->DevicePath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliRun cli(args);
        ASSERT_EQ(cli.Wait(), 0) << cli.err;
        std::vector<std::string> expected{Frame("$ACV"), Frame("$ACS0064")};
        expected.insert(expected.end(), c.frames.begin(), c.frames.end());
        expected.push_back(Frame("$ACT"));
        ASSERT_TRUE(board->WaitForFrame(Frame("$ACT")));
        EXPECT_EQ(board->Frames(), expected);
    }
}

TEST(VelkCli, UsageErrorsExitWithTwoAndHelpAndVersionWithZero)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"stream", "--count", "0"}, {"stream", "--count", "2", "--count", "3"}, {"led", "256"},
             {"set"}, {"set", "--cap", "1,2,3"}, {"set", "--int", "1,2,3,1024"}, {"offset", "maybe"},
             {"--format", "xml", "ports"}, {"ports", "extra"}, {"frobnicate"}}) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        CliRun cli(args);
        EXPECT_EQ(cli.Wait(), 2);
        EXPECT_FALSE(cli.err.empty());
        EXPECT_EQ(cli.out, "");
    }
    CliRun version({"--version"});
    EXPECT_EQ(version.Wait(), 0);
    EXPECT_EQ(version.out, "velk-cli 1.0.0.1\n");
    CliRun help({"--help"});
    EXPECT_EQ(help.Wait(), 0);
    for (const char* text : {"stream", "measure", "balance", "--format", "  3  the port cannot be opened"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace velk::test
