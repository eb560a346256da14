// SPDX-License-Identifier: MIT
// velk-cli as a user runs it: the program against the simulated board, or the
// test's own board end, on pseudo-terminals.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "tests/support/texts.h"

namespace velk::test {
namespace {


// Every board gets seed 7 whatever the caller passed, so its readings repeat from run to run. A
// board that fails to open its device or to start gives nullptr, which each test's
// ASSERT_TRUE(board) turns into a failure before the CLI is run.
std::unique_ptr<sim::SimulatedBoard> StartBoard(sim::BoardOptions options = {})
{
    options.seed = 7;
    auto board = std::make_unique<sim::SimulatedBoard>(options);
    if (!board->Open() || !board->Start()) return nullptr;
    return board;
}

TEST(VelkCli, StreamWritesCsvAndJsonLinesRecordsBetweenTheStartSequenceAndActLast)
{
    // Each format runs against a fresh board, so the frame checks below see only this run's
    // traffic.
    for (const std::string format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        auto board = StartBoard();
        ASSERT_TRUE(board);
        CliRun cli({"--port", board->DevicePath(), "--format", format, "stream", "--count", "3"});
        ASSERT_TRUE(cli.ok());
        ASSERT_EQ(cli.Wait(), 0) << cli.err;
        const auto lines = SplitLines(cli.out);
        if (format == "csv") {
            // Four lines are the header and the three records asked for with --count 3.
            ASSERT_EQ(lines.size(), 4u) << cli.out;
            EXPECT_EQ(lines[0] + "\n", CsvHeader());
            for (std::size_t i = 1; i < lines.size(); ++i) {
                const auto record = ParseCsvRecord(lines[i]);
                ASSERT_TRUE(record) << lines[i];
                // Parsing a record and writing it out again must give back the exact line, so no
                // field is rounded or reformatted on the way.
                EXPECT_EQ(CsvRecord(*record), lines[i] + "\n") << "reads back to the same text";
                // The gained blue and the shown hue are derived columns: they must agree with
                // ApplyBlueGain and TruncateToInt applied to the raw columns of the same line.
                EXPECT_EQ(record->blueGained, ApplyBlueGain(record->blue));
                EXPECT_EQ(record->display.hue, TruncateToInt(record->hsv.hue));
            }
        } else {
            // JSON lines carry no header, so three records give three lines.
            ASSERT_EQ(lines.size(), 3u) << cli.out;
            for (const auto& line : lines) {
                // ordered_json keeps keys in the order they were written, which is what the
                // comparison with kRecordFieldNames checks; a plain json object would sort them.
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
        // Three frames in all: $ACV, then $ACS0064, then $ACT last, with nothing else sent for a
        // stream.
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
    // The same stop path is checked for each of the three signals, each time on a new board and
    // CLI.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        auto board = StartBoard();
        ASSERT_TRUE(board);
        CliRun cli({"--port", board->DevicePath(), "stream"});
        ASSERT_TRUE(cli.WaitForLines(3)) << cli.err;  // header and two records
        cli.Signal(sig);
        // Being stopped by a signal counts as done, so the exit status is 0, not the 1 of a
        // measure stopped early.
        EXPECT_EQ(cli.Wait(), 0) << cli.err;
        // A final newline shows the last record was written whole before the exit.
        ASSERT_EQ(cli.out.back(), '\n');
        const auto lines = SplitLines(cli.out);
        // Every line after the header must parse as a record: no half-written line is left.
        for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(ParseCsvRecord(lines[i])) << lines[i];
        ASSERT_TRUE(board->WaitForFrames(3, 2000));
        EXPECT_EQ(board->Frames().back(), Frame("$ACT"));
        // The port was let go: it opens again at once.
        PortHandle again = OpenDevice(board->DevicePath());
        // A second open succeeding shows the CLI closed its handle on the way out.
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
    // Ten records are asked for, but the board hangs up after three, so the run ends early.
    CliRun cli({"--port", board->DevicePath(), "stream", "--count", "10"});
    // A lost link exits with 4, and stderr says "lost".
    EXPECT_EQ(cli.Wait(), 4);
    EXPECT_NE(cli.err.find("lost"), std::string::npos) << cli.err;
    // Four lines: the header and the three readings that came before the hang-up.
    EXPECT_EQ(SplitLines(cli.out).size(), 4u) << cli.out;
}

TEST(VelkCli, APortThatCannotBeOpenedExitsWithThreeNamingPathAndReason)
{
    PtyPair held;
    // The test opens the pseudo-terminal itself first, so the CLI's own open finds it in use.
    PortHandle holder = OpenDevice(held.slavePath());
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    struct Case {
        std::string port;
        std::string inMessage;
    };
    // The three cases are a path that does not exist, a port already held, and a COM name with no
    // device in the profile. Each one must name the port, and the last two also give the reason.
    const Case cases[] = {
        {"/nonexistent/velk-tty", "/nonexistent/velk-tty"},
        {held.slavePath(), held.slavePath() + " is in use"},
        {"COM200", "COM200 has no device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        CliRun cli({"--port", c.port, "stream", "--count", "1"});
        // A port that cannot be opened exits with 3 and writes nothing to stdout.
        EXPECT_EQ(cli.Wait(), 3);
        EXPECT_NE(cli.err.find(c.inMessage), std::string::npos) << cli.err;
        EXPECT_EQ(cli.out, "");
    }
    // Nothing reached the held terminal, so the CLI did not write to a port it could not claim.
    EXPECT_EQ(held.Drain(), "") << "the held port was never written";
    ClosePort(holder);
}

// A user outside the device's group is told which group to join, from the
// node's own group and mode; never root's group, and never a group that may
// not read and write the node.
TEST(VelkCli, NoPermissionNamesTheGroupToJoinOrAUdevRule)
{
    // chown and running the CLI as another user need root, so the test skips otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    const group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr) << "Debian has a dialout group";
    struct Case {
        gid_t group;
        mode_t mode;
        std::string advice;
    };
    // The three cases are: a user group with read and write, which gives the usermod advice;
    // root's group, which is never to be joined; and a user group without group access (0600),
    // where joining would not help.
    const Case cases[] = {
        {dialout->gr_gid, 0660, "join the group \"dialout\" once (sudo usermod -aG dialout $USER)"},
        {0, 0660, "belongs to the group \"root\", which is not for users to join"},
        {dialout->gr_gid, 0600, "its group \"dialout\" may not read and write it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.advice);
        PtyPair pty;
        // The node is owned by root with the case's group and mode, so only the group bits can let
        // the CLI's user in.
        ASSERT_EQ(::chown(pty.slavePath().c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(pty.slavePath().c_str(), c.mode), 0);
        // setpriv runs the CLI with other user and group ids and clears its supplementary groups,
        // so it belongs to neither root nor the node's group.
        CliRun cli({"--port", pty.slavePath(), "params"},
                   {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        EXPECT_EQ(cli.Wait(), 3) << cli.err;
        EXPECT_NE(cli.err.find(pty.slavePath()), std::string::npos) << cli.err;
        EXPECT_NE(cli.err.find(c.advice), std::string::npos) << cli.err;
        // Whatever the case, the advice never tells the user to add themselves to root.
        EXPECT_EQ(cli.err.find("-aG root"), std::string::npos) << cli.err;
        // When joining the group is not the answer, the message must point to a udev rule instead.
        if (c.advice.find("join the group") == std::string::npos) {
            EXPECT_NE(cli.err.find("udev rule"), std::string::npos) << cli.err;
        }
    }
}

TEST(VelkCli, ABoardThatDoesNotAnswerExitsWithFour)
{
    sim::BoardOptions options;
    // A handshake answer in the wrong text stands for a board that does not answer as a velk board
    // should.
    options.handshakeText = "$velk lower case";
    auto board = StartBoard(options);
    ASSERT_TRUE(board);
    CliRun cli({"--port", board->DevicePath(), "params"});
    EXPECT_EQ(cli.Wait(), 4);
    // Exit 4, and the error quotes the text the board actually sent.
    EXPECT_NE(cli.err.find("$velk lower case"), std::string::npos) << cli.err;
}

// The window's profile names the ports: only the boards mapped here exist.
void WriteProfilePorts(const std::vector<std::pair<int, std::string>>& mapped)
{
    // trunc makes each call replace the previous map rather than add to it.
    std::ofstream out(TestRoot() / "velk.INI", std::ios::trunc);
    out << "[Ports]\n";
    // Every port from kFirstPort to kLastPort gets a line. Unmapped ports get an empty value, so
    // no port is left over from an earlier map. If a port is listed twice, the last entry wins.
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
    // COM2 holds the board with the wrong handshake, and COM5 and COM8 hold working boards.
    WriteProfilePorts({{2, wrong->DevicePath()}, {5, first->DevicePath()}, {8, second->DevicePath()}});

    CliRun one({"detect"});
    EXPECT_EQ(one.Wait(), 0) << one.err;
    // Without --all, detect stops at the first port that answers, COM5, and stops before reaching
    // COM8. COM2's wrong answer does not count as a board.
    EXPECT_EQ(SplitLines(one.out), (std::vector<std::string>{"port,device", "COM5," + first->DevicePath()}));
    EXPECT_NE(one.err.find("board found on COM5"), std::string::npos) << one.err;

    CliRun all({"detect", "--all"});
    EXPECT_EQ(all.Wait(), 0) << all.err;
    // With --all, every answering port is listed in port order, and COM2 is still left out.
    EXPECT_EQ(SplitLines(all.out), (std::vector<std::string>{"port,device", "COM5," + first->DevicePath(),
                                                             "COM8," + second->DevicePath()}));
    ASSERT_TRUE(second->WaitForFrames(2, 2000));
    // Detection sends only $ACV and then $ACT, with no $ACS, so it does not set the board
    // streaming.
    EXPECT_EQ(second->Frames(), (std::vector<std::string>{Frame("$ACV"), Frame("$ACT")}));

    // Nothing answers: every port that exists is named with its reason.
    WriteProfilePorts({{2, wrong->DevicePath()}});
    CliRun none({"detect"});
    EXPECT_EQ(none.Wait(), 4);
    EXPECT_NE(none.err.find("COM2 (" + wrong->DevicePath() + "): "), std::string::npos) << none.err;
    // The profile is removed so that later tests start with no port map.
    std::filesystem::remove(TestRoot() / "velk.INI");
}

// Appending CSV records under another header would leave two shapes of line
// in one file: refused before the board is asked for anything.
TEST(VelkCli, AnOutputFileOfOtherColumnsIsNotAppendedTo)
{
    auto board = StartBoard();
    ASSERT_TRUE(board);
    const std::string path = (TestRoot() / "other.csv").string();
    // The existing file has a header with fewer columns than CsvHeader() gives, plus one record.
    const std::string before = "time,board,red\n2026-12-12T10:00:00.000+00:00,COM1,5\n";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << before;
    }
    CliRun cli({"--port", board->DevicePath(), "stream", "--count", "2", "--output", path});
    // Exit 1: the output file is refused, and the message names the path and the reason.
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_NE(cli.err.find("cannot open " + path + ": it holds records of other columns"), std::string::npos) << cli.err;
    std::ifstream in(path, std::ios::binary);
    // The file is read back byte for byte, to show it was left untouched.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    // No frames reached the board, so the file check comes before the port is even used.
    EXPECT_TRUE(board->Frames().empty());

    // Under its own header the file takes more records.
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // Once the file holds exactly the CLI's own header, it is accepted for appending.
        out << CsvHeader();
    }
    CliRun again({"--port", board->DevicePath(), "stream", "--count", "2", "--output", path});
    EXPECT_EQ(again.Wait(), 0) << again.err;
    std::ifstream grown(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(grown), {});
    // Three lines: the existing header and two new records, with no second header added.
    EXPECT_EQ(SplitLines(text).size(), 3u) << text;
    std::filesystem::remove(path);
}

TEST(VelkCli, MeasureOnAConstantInputGivesNoSpread)
{
    sim::BoardOptions options;
    // With noise 0 every reading is the same, so each series has no spread.
    options.noise = 0.0;
    auto board = StartBoard(options);
    ASSERT_TRUE(board);
    CliRun cli({"--port", board->DevicePath(), "measure", "--samples", "4"});
    ASSERT_EQ(cli.Wait(), 0) << cli.err;
    const auto lines = SplitLines(cli.out);
    // Nine lines: the header and eight series rows.
    ASSERT_EQ(lines.size(), 9u) << cli.out;
    EXPECT_EQ(lines[0], "series,count,mean,standard_deviation,minimum,maximum");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = SplitCsvLine(lines[i]);
        ASSERT_TRUE(f && f->size() == 6u) << lines[i];
        SCOPED_TRACE((*f)[0]);
        // In each row the count is 4 and the standard deviation is "0". Mean, minimum and maximum
        // are the same text, so no rounding splits them.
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
    // The target is mostly red, so its hue sits near 0°. With noise 4 the samples fall on both
    // sides of 0°, some just above and some just below 360.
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
        // Each series' row keeps its five numbers: count, mean, standard deviation, minimum and
        // maximum.
        for (std::size_t i = 1; i < 6; ++i) rows[(*f)[0]].push_back(std::stod((*f)[i]));
    }
    const auto& hue = rows["hue"];
    ASSERT_EQ(hue.size(), 5u) << cli.out;
    // signedAngle maps hues above 180 to negatives, so 355 becomes -5 and 3 stays 3. A mean near
    // 0° then compares as a small number, whichever side it falls on.
    auto signedAngle = [](double h) { return h > 180 ? h - 360 : h; };
    // Thirty samples were asked for, so the count is 30.
    EXPECT_EQ(hue[0], 30);
    // An ordinary mean of values near 0 and near 360 would land near 180; the test requires a mean
    // within 2° of 0.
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
    // The red row keeps ordinary statistics: minimum ≤ mean ≤ maximum, with some spread because of
    // the noise.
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
        // A measure stopped early exits 1, says which signal stopped it and after how much, and
        // still prints all nine rows.
        EXPECT_EQ(cli.Wait(), 1) << cli.err;
        EXPECT_NE(cli.err.find("stopped by SIGINT after"), std::string::npos) << cli.err;
        const auto lines = SplitLines(cli.out);
        ASSERT_EQ(lines.size(), 9u) << cli.out;
        const auto red = SplitCsvLine(lines[1]);
        ASSERT_TRUE(red && red->size() == 6u) << lines[1];
        EXPECT_EQ((*red)[0], "red");
        // The count of the red row lies between 1 and 999: some readings were counted, but fewer
        // than the thousand asked for.
        EXPECT_GE(std::stoi((*red)[1]), 1);
        EXPECT_LT(std::stoi((*red)[1]), 1000);
        ASSERT_TRUE(board->WaitForFrames(3, 2000));
        // $ACT still goes last when a measure is cut short.
        EXPECT_EQ(board->Frames().back(), Frame("$ACT"));
    }
    {
        auto board = StartBoard();
        ASSERT_TRUE(board);
        CliRun cli({"--port", board->DevicePath(), "stream", "--count", "50"});
        // Two lines are the header and one record; after that the test closes the CLI's stdout.
        ASSERT_TRUE(cli.WaitForLines(2)) << cli.err;
        cli.CloseOutput();
        // A stream whose reader went away exits 1 with nothing on stderr.
        EXPECT_EQ(cli.Wait(), 1);
        EXPECT_EQ(cli.err, "");
        ASSERT_TRUE(board->WaitForFrames(3, 2000));
        EXPECT_EQ(board->Frames().back(), Frame("$ACT"));
        // The board was told to stop well before the fifty readings asked for.
        EXPECT_LT(board->Counters().readingsSent, 50u);
    }
}

// A word in the command's place that is no command is named, wherever the
// common options stand.
TEST(VelkCli, AnUnknownCommandIsNamed)
{
    // The unknown word appears after the options, before them, and after -v; each time it must be
    // named as a command.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--port", "X", "frob"}, {"frob", "--port", "X"}, {"-v", "frob"}}) {
        SCOPED_TRACE(args[0]);
        CliRun cli(args);
        EXPECT_EQ(cli.Wait(), 2);
        EXPECT_NE(cli.err.find("unknown command \"frob\""), std::string::npos) << cli.err;
        // The message says "command", not "subcommand".
        EXPECT_EQ(cli.err.find("subcommand"), std::string::npos) << cli.err;
    }
    // Options with no command at all are a usage error too, with exit 2.
    CliRun none({"--port", "X"});
    EXPECT_EQ(none.Wait(), 2);
    EXPECT_NE(none.err.find("a command is required"), std::string::npos) << none.err;
}

TEST(VelkCli, ParamsShowsNegativeAndWideValuesAsTheWindowsFieldsWould)
{
    // board is declared before the callback so the callback can send through it. The callback only
    // does so on an $ACR frame, and that frame arrives after the CLI starts, once board has been
    // assigned.
    std::unique_ptr<BoardEnd> board;
    board = std::make_unique<BoardEnd>([&](const std::string& frame) {
        if (frame.rfind("$ACR", 0) == 0)
            board->Send("$ADR0F,FFFFFFFF,00,3,03FF,10000,0,1FF,FFFFFF80,7F,FFFFFFFF,80000000*00\n");
    });
    ASSERT_TRUE(board->ok());
    CliRun cli({"--port", board->DevicePath(), "params"});
    ASSERT_EQ(cli.Wait(), 0) << cli.err;
    // CAP and INT are shown unsigned: FFFFFFFF becomes 4294967295 and 10000 becomes 65536. OFFSET
    // is shown as signed 32-bit: FFFFFF80 becomes -128, FFFFFFFF becomes -1, and 80000000 becomes
    // -2147483648.
    EXPECT_EQ(cli.out,
              "register,red,green,blue,clear\n"
              "CAP,15,4294967295,0,3\n"
              "INT,1023,65536,0,511\n"
              "OFFSET,-128,127,-1,-2147483648\n");
    ASSERT_TRUE(board->WaitForFrame(Frame("$ACT")));
    const auto frames = board->Frames();
    // params sends $ACR between the usual start and $ACT, once.
    EXPECT_EQ(frames, (std::vector<std::string>{Frame("$ACV"), Frame("$ACS0064"), Frame("$ACR"), Frame("$ACT")}));
}

TEST(VelkCli, CommandsSendTheWindowsFramesInItsOrderWithActLast)
{
    struct Case {
        std::vector<std::string> args;
        // Each case lists only the frames of its own command; the common start and the final $ACT
        // are added in the loop.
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
            // Every case gets the same register answer, so set and balance read the same INT
            // values 0064, 00C8, 012C and 0190.
            if (frame.rfind("$ACR", 0) == 0) board->Send("$ADR05,06,07,08,0064,00C8,012C,0190,0,0,0,0*00\n");
        });
        ASSERT_TRUE(board->ok());
        // SetLine gives the reading line whose levels the balance case works from.
        board->SetLine("$ADD0064,00C8,005B,0032*00\n");
        std::vector<std::string> args{"--port", board->DevicePath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliRun cli(args);
        ASSERT_EQ(cli.Wait(), 0) << cli.err;
        std::vector<std::string> expected{Frame("$ACV"), Frame("$ACS0064")};
        expected.insert(expected.end(), c.frames.begin(), c.frames.end());
        expected.push_back(Frame("$ACT"));
        // Waiting for $ACT ensures all frames have arrived before they are compared.
        ASSERT_TRUE(board->WaitForFrame(Frame("$ACT")));
        EXPECT_EQ(board->Frames(), expected);
    }
}

TEST(VelkCli, UsageErrorsExitWithTwoAndHelpAndVersionWithZero)
{
    // Each argument list is a usage error: exit 2, a message on stderr, nothing on stdout. The
    // list includes an empty one, bad counts or values, a repeated option, an unknown format,
    // extra words, and delivery options given wrong or incomplete.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"stream", "--count", "0"}, {"stream", "--count", "2", "--count", "3"}, {"led", "256"},
             {"set"}, {"set", "--cap", "1,2,3"}, {"set", "--int", "1,2,3,1024"}, {"offset", "maybe"},
             {"--format", "xml", "ports"}, {"ports", "extra"}, {"frobnicate"},
             // delivery: a database named, the spool with a target, a key with its certificate, a size
             {"--port", "/dev/null", "stream", "--influx", "http://127.0.0.1:1"},
             {"--port", "/dev/null", "stream", "--influx", "http://h", "--influx-bucket", "b"},
             {"--port", "/dev/null", "stream", "--influx", "http://h", "--influx-db", "d", "--influx-bucket", "b",
              "--influx-org", "o"},
             {"--port", "/dev/null", "stream", "--spool", "/tmp/s"},
             {"--port", "/dev/null", "stream", "--mqtt", "h", "--mqtt-key", "k"},
             {"--port", "/dev/null", "stream", "--mqtt", "h", "--spool-max", "12X"},
             {"--port", "/dev/null", "stream", "--mqtt", "h", "--spool", "/tmp/s", "--no-spool"},
             {"stream", "--influx", "http://h", "--influx-db", "d"}}) {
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
    // The version line must match exactly.
    EXPECT_EQ(version.out, "velk-cli 1.0.0.1\n");
    CliRun help({"--help"});
    EXPECT_EQ(help.Wait(), 0);
    // The main help lists the commands, the common options and the exit statuses, including 3 and
    // 5.
    for (const char* text : {"stream", "measure", "balance", "--format", "  3  the port cannot be opened",
                             "  5  the calibration file"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;

    // A command's own options are in its own help, which the hint names.
    CliRun noFile({"calibrate", "add", "--xyz", "1,2,3"});
    EXPECT_EQ(noFile.Wait(), 2);
    EXPECT_NE(noFile.err.find("--file is required"), std::string::npos) << noFile.err;
    // A missing option in a nested command names that option, and also the help command that lists
    // its options.
    EXPECT_NE(noFile.err.find("(velk-cli calibrate add --help lists its options)"), std::string::npos) << noFile.err;
    CliRun addHelp({"calibrate", "add", "--help"});
    EXPECT_EQ(addHelp.Wait(), 0);
    for (const char* text : {"--file CAL                  (required) the calibration file", "--led", "--xyz"})
        EXPECT_NE(addHelp.out.find(text), std::string::npos) << text << "\n" << addHelp.out;

    // A COM number beyond the ports is no device path to look for.
    for (const char* port : {"COM999", "com0", "COM256"}) {
        SCOPED_TRACE(port);
        CliRun far({"--port", port, "params"});
        EXPECT_EQ(far.Wait(), 2);
        // The whole stderr text must match the message exactly.
        EXPECT_EQ(far.err, std::string("velk-cli: ") + port + " is not a port: COM ports run from COM1 to COM255\n");
    }
}

// ---- several boards in one run

struct BoardLines {
    // Records of each board are kept under its name, as the board column shows it.
    std::map<std::string, std::vector<ReadingRecord>> records;  // by board
    // All records in the order they appeared in the output, for the time-order check.
    std::vector<ReadingRecord> all;                              // in output order
};

// The CSV of a run of several boards: its header names the board, and every
// record has one.
BoardLines ReadBoardCsv(const std::string& out)
{
    // An empty output fails the test and returns empty maps.
    BoardLines lines;
    const auto text = SplitLines(out);
    EXPECT_FALSE(text.empty());
    if (text.empty()) return lines;
    // The header expected is CsvHeader's form with a board column.
    EXPECT_EQ(text[0] + "\n", CsvHeader(false, true));
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto r = ParseCsvRecord(text[i]);
        // A record that does not parse or has no board fails the test and is left out of both
        // maps.
        EXPECT_TRUE(r && r->board) << text[i];
        if (!r || !r->board) continue;
        lines.records[*r->board].push_back(*r);
        lines.all.push_back(*r);
    }
    return lines;
}

bool InTimeOrder(const std::vector<ReadingRecord>& records)
{
    // The comparison is strict, so records with equal times still count as in order.
    return std::is_sorted(records.begin(), records.end(),
                          [](const ReadingRecord& a, const ReadingRecord& b) { return a.time < b.time; });
}

TEST(VelkCliSeveral, EachBoardGivesItsCountAndTheMergedRecordsAreInTimeOrder)
{
    auto a = StartBoard();
    auto b = StartBoard();
    auto c = StartBoard();
    ASSERT_TRUE(a && b && c);
    // Only COM4 is mapped, so "com4" in lower case reaches board c through the profile.
    WriteProfilePorts({{4, c->DevicePath()}});
    CliRun cli({"--port", a->DevicePath(), "--port", b->DevicePath(), "--port", "com4", "--format", "csv", "stream",
                "--count", "6"});
    ASSERT_EQ(cli.Wait(), 0) << cli.err;
    const BoardLines lines = ReadBoardCsv(cli.out);
    ASSERT_EQ(lines.records.size(), 3u) << cli.out;
    EXPECT_EQ(lines.records.at(a->DevicePath()).size(), 6u);
    EXPECT_EQ(lines.records.at(b->DevicePath()).size(), 6u);
    // Board c's records are labelled COM4, the port name, not its device path.
    EXPECT_EQ(lines.records.at("COM4").size(), 6u) << "a COMn port is named as COMn";
    // Records from the three boards are merged into one output, oldest first.
    EXPECT_TRUE(InTimeOrder(lines.all)) << cli.out;
    for (const auto* board : {a.get(), b.get(), c.get()}) {
        ASSERT_TRUE(board->WaitForFrames(3, 2000));
        EXPECT_EQ(board->Frames().back(), Frame("$ACT"));
    }

    // JSON lines carry the board after the time; --all finds the boards of the map.
    WriteProfilePorts({{3, a->DevicePath()}, {9, b->DevicePath()}});
    CliRun all({"--format", "jsonl", "stream", "--all", "--count", "2"});
    ASSERT_EQ(all.Wait(), 0) << all.err;
    std::map<std::string, int> perBoard;
    for (const auto& line : SplitLines(all.out)) {
        const auto j = nlohmann::ordered_json::parse(line);
        // In each JSON line the second key is "board", right after the time.
        EXPECT_EQ(std::next(j.begin()).key(), "board");
        ++perBoard[j["board"].get<std::string>()];
    }
    // --all streams only from the two mapped ports, with two records each, named COM3 and COM9.
    EXPECT_EQ(perBoard, (std::map<std::string, int>{{"COM3", 2}, {"COM9", 2}})) << all.out;
    std::filesystem::remove(TestRoot() / "velk.INI");
}

TEST(VelkCliSeveral, ABoardThatHangsUpOrNeverAnswersHoldsUpNoOther)
{
    sim::BoardOptions hangs;
    hangs.hangUpAfterLines = 6;  // the three handshake lines and three readings
    sim::BoardOptions mute;
    // A silent board never answers the handshake.
    mute.silent = true;
    auto lost = StartBoard(hangs);
    auto silent = StartBoard(mute);
    auto steady = StartBoard();
    ASSERT_TRUE(lost && silent && steady);
    // The start time is taken before the CLI runs, so the first steady record's time can be
    // measured from it.
    const auto start = std::chrono::system_clock::now();
    CliRun cli({"--port", lost->DevicePath(), "--port", silent->DevicePath(), "--port", steady->DevicePath(),
                "--format", "csv", "stream", "--duration", "2.5"});
    // One board lost and one never answering make the exit status 4, even though the steady board
    // streamed the whole time.
    EXPECT_EQ(cli.Wait(), 4) << cli.err;
    const BoardLines lines = ReadBoardCsv(cli.out);
    EXPECT_EQ(lines.records.count(silent->DevicePath()), 0u);
    ASSERT_EQ(lines.records.count(lost->DevicePath()), 1u) << cli.out;
    // The lost board's three readings appear before its loss.
    EXPECT_EQ(lines.records.at(lost->DevicePath()).size(), 3u);
    const auto& kept = lines.records.at(steady->DevicePath());
    // 100 ms apart for the 2.5 s: the steady board never waited for the silent
    // one's handshake deadline nor for the loss.
    EXPECT_GE(kept.size(), 20u) << cli.out;
    ASSERT_FALSE(kept.empty());
    // The first steady record arrives within 800 ms of the start.
    EXPECT_LT(kept.front().time - start, std::chrono::milliseconds(800));
    // The steady board keeps recording more than a second past the lost board's last record.
    EXPECT_GT(kept.back().time, lines.records.at(lost->DevicePath()).back().time + std::chrono::seconds(1));
    EXPECT_TRUE(InTimeOrder(lines.all));
    EXPECT_NE(cli.err.find(lost->DevicePath() + ": the link to the board was lost"), std::string::npos) << cli.err;
    // The lost board is also reported as not back by the end of the run.
    EXPECT_NE(cli.err.find(lost->DevicePath() + " is not back"), std::string::npos) << cli.err;
    EXPECT_NE(cli.err.find(silent->DevicePath() + ": "), std::string::npos) << cli.err;
}

TEST(VelkCliSeveral, ALostBoardIsTriedAgainAndItsRecordsGoOnWhenItIsBack)
{
    const auto link = TestRoot() / "bench-board";
    sim::BoardOptions hangs;
    hangs.hangUpAfterLines = 6;
    // The board is reached through the link path, so a new board can appear under the same name
    // later.
    hangs.link = link;
    auto flaky = StartBoard(hangs);
    auto steady = StartBoard();
    ASSERT_TRUE(flaky && steady);
    CliRun cli({"--port", link.string(), "--port", steady->DevicePath(), "--format", "csv", "stream", "--duration",
                "3", "--reconnect", "0.3"});
    ASSERT_TRUE(flaky->WaitForLines(6, 3000));
    // The board comes back on the same path, as a board plugged in again does.
    ASSERT_TRUE(cli.WaitForLines(5, 3000));
    flaky.reset();
    sim::BoardOptions back;
    back.link = link;
    // A new board starts on the same link, as a board plugged in again would.
    auto again = StartBoard(back);
    ASSERT_TRUE(again);
    // The board came back, so the run ends 0 despite the loss.
    EXPECT_EQ(cli.Wait(), 0) << cli.err;
    const BoardLines lines = ReadBoardCsv(cli.out);
    ASSERT_EQ(lines.records.count(link.string()), 1u) << cli.out;
    EXPECT_GT(lines.records.at(link.string()).size(), 5u) << "three before the loss, more after";
    EXPECT_NE(cli.err.find(link.string() + ": the link to the board was lost"), std::string::npos) << cli.err;
    EXPECT_NE(cli.err.find(link.string() + " is back"), std::string::npos) << cli.err;
    EXPECT_TRUE(InTimeOrder(lines.all));
}

// measure on several boards: each board's own statistics under a board
// column (readings of two targets never mixed: no spread in either), a lost
// board named and without rows, the exit status the worst.
TEST(VelkCliSeveral, MeasureGivesEachBoardItsStatisticsAndNamesALostOne)
{
    sim::BoardOptions reddish;
    reddish.noise = 0.0;
    reddish.target = {0.8, 0.3, 0.2};
    sim::BoardOptions grey;
    grey.noise = 0.0;
    sim::BoardOptions hangs;
    // Two readings are fewer than the five samples, so the lost board never completes a measure.
    hangs.hangUpAfterLines = 5;  // the three handshake lines and two readings
    auto a = StartBoard(reddish);
    auto b = StartBoard(grey);
    auto lost = StartBoard(hangs);
    ASSERT_TRUE(a && b && lost);
    // Per board: series to {count, mean, standard deviation}.
    using Table = std::map<std::string, std::map<std::string, std::vector<std::string>>>;
    auto readTable = [](const std::string& out) {
        Table table;
        const auto lines = SplitLines(out);
        EXPECT_EQ(lines.empty() ? "" : lines[0], "board,series,count,mean,standard_deviation,minimum,maximum");
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto f = SplitCsvLine(lines[i]);
            EXPECT_TRUE(f && f->size() == 7u) << lines[i];
            // Only count, mean and standard deviation are kept per series: the three cells that
            // are checked.
            if (f && f->size() == 7u) table[(*f)[0]][(*f)[1]] = {(*f)[2], (*f)[3], (*f)[4]};
        }
        return table;
    };
    CliRun cli({"--port", a->DevicePath(), "--port", b->DevicePath(), "--port", lost->DevicePath(), "--format",
                "csv", "measure", "--samples", "5"});
    // Exit 4, because of the lost board.
    EXPECT_EQ(cli.Wait(), 4) << cli.err;
    Table table = readTable(cli.out);
    // The lost board has no rows at all, not even partial statistics.
    EXPECT_EQ(table.count(lost->DevicePath()), 0u) << cli.out;
    ASSERT_EQ(table.size(), 2u) << cli.out;
    for (const auto* board : {a.get(), b.get()}) {
        const auto& rows = table[board->DevicePath()];
        ASSERT_EQ(rows.size(), 8u);
        for (const auto& [series, cells] : rows) {
            SCOPED_TRACE(board->DevicePath() + " " + series);
            // Each of the eight series has five samples and no spread, so no board's readings
            // leaked into another's.
            EXPECT_EQ(cells[0], "5");
            EXPECT_EQ(cells[2], "0");
        }
        ASSERT_TRUE(board->WaitForFrames(3, 2000));
        EXPECT_EQ(board->Frames().back(), Frame("$ACT"));
    }
    // Different targets give different red means.
    EXPECT_NE(table[a->DevicePath()]["red"][1], table[b->DevicePath()]["red"][1]);
    EXPECT_NE(cli.err.find(lost->DevicePath() + ": the link to the board was lost"), std::string::npos) << cli.err;

    // --all: the boards of the map, named as COMn; all there, status 0.
    WriteProfilePorts({{3, a->DevicePath()}, {9, b->DevicePath()}});
    // With --all, measure finds the mapped boards and labels them COMn. All of them finish, so the
    // status is 0.
    CliRun all({"--format", "csv", "measure", "--all", "--samples", "2"});
    EXPECT_EQ(all.Wait(), 0) << all.err;
    table = readTable(all.out);
    ASSERT_EQ(table.size(), 2u) << all.out;
    for (const char* port : {"COM3", "COM9"}) {
        ASSERT_EQ(table[port].size(), 8u) << all.out;
        EXPECT_EQ(table[port]["red"][0], "2");
    }
    std::filesystem::remove(TestRoot() / "velk.INI");
}

TEST(VelkCliSeveral, OnlyStreamAndMeasureTakeSeveralPortsAndAllExcludesPort)
{
    // Several ports for params, --all together with --port, and --calibration on a measure of
    // several ports are all refused.
    const std::vector<std::vector<std::string>> wrong = {
        {"--port", "COM1", "--port", "COM2", "params"},
        {"--port", "COM1", "stream", "--all"},
        {"--port", "COM1", "measure", "--all", "--samples", "3"},
        {"--port", "COM1", "--port", "COM2", "measure", "--samples", "3", "--calibration", "lab.cal"},
    };
    for (const auto& args : wrong) {
        CliRun cli(args);
        EXPECT_EQ(cli.Wait(), 2) << args.back();
        // Each refusal names an option, at least by its leading "--".
        EXPECT_NE(cli.err.find("--"), std::string::npos) << cli.err;
    }
}

}  // namespace
}  // namespace velk::test
