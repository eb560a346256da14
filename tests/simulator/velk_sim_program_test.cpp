// SPDX-License-Identifier: MIT
// velk-sim as a user starts it: path on standard output, a board on it,
// gone on SIGTERM.
#include "device/framing.h"
#include "device/serial_port.h"

#include <gtest/gtest.h>

#include "colour/hsv.h"
#include "res/pictures.h"
#include "ui/chart_marker.h"

#include <csignal>
#include <sstream>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace velk {
namespace {

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Child Spawn(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        std::string program = VELK_SIM_PROGRAM;
        argv.push_back(program.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    return {pid, fdopen(fds[0], "r")};
}

int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadAll(FILE* f) {
    std::string text;
    char buf[512];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
}

TEST(VelkSimProgram, HelpAndBadOptions) {
    Child help = Spawn({"--help"});
    ASSERT_GT(help.pid, 0);
    const std::string text = ReadAll(help.out);
    fclose(help.out);
    EXPECT_EQ(Wait(help.pid), 0);
    for (const char* option : {"--link", "--log", "--drift", "--silent", "--hang-up-after", "--byte-gap", "--seed",
                               "--target-xyz", "--patch", "--reflectance", "--light", "--lux", "LED-B3",
                               "sensor_rgbc_responsivity.csv", "colorchecker_ohta1997.csv"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(text.find(option), std::string::npos);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--byte-gap", "soon"}, {"--target", "1,2,3"}, {"--bogus"}, {"--seed"},
          {"--patch", "pink"}, {"--light", "/nonexistent/lamp.csv"}, {"--lux", "-5"}}) {
        SCOPED_TRACE(args.front());
        Child bad = Spawn(args);
        ASSERT_GT(bad.pid, 0);
        EXPECT_EQ(ReadAll(bad.out), "");  // no device path: nothing started
        fclose(bad.out);
        EXPECT_EQ(Wait(bad.pid), 2);
    }
}

TEST(VelkSimProgram, AnswersOnThePrintedPathUntilTerminated) {
    Child sim = Spawn({"--drift", "--seed", "3", "--noise=0"});  // "--drift" alone: the default speed
    ASSERT_GT(sim.pid, 0);
    char pathLine[256] = {};
    ASSERT_NE(fgets(pathLine, sizeof pathLine, sim.out), nullptr);
    std::string path(pathLine);
    ASSERT_FALSE(path.empty());
    path.pop_back();

    PortHandle port = OpenDevice(path);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << path;
    ConfigurePort(port);
    SendCommand(port, "$ACV");
    char line[kLineBufferSize];
    ASSERT_NE(ReadLine(port, line, sizeof line), nullptr);
    EXPECT_TRUE(IsHandshakeReply(line));
    ReadLine(port, line, sizeof line);
    ReadLine(port, line, sizeof line);

    auto nextReading = [&] {
        for (int i = 0; i < 20; ++i) {
            if (ReadLine(port, line, sizeof line) == nullptr) break;
            if (auto r = ParseReadingLine(line)) return *r;
        }
        ADD_FAILURE() << "no reading";
        return Levels{};
    };
    SendCommand(port, "$ACL%02X", 40);
    SendCommand(port, "$ACS%04X", 10);
    const Levels dim = nextReading();
    SendCommand(port, "$ACL%02X", 200);
    nextReading();  // one that may have been on its way
    const Levels bright = nextReading();
    EXPECT_GT(bright.green, dim.green * 3);
    SendCommand(port, "$ACW%02X,%02X,%02X,%02X,%04X,%04X,%04X,%04X", 7, 15, 15, 15, 1023, 1023, 1023, 1023);
    nextReading();
    const Levels lowCap = nextReading();
    EXPECT_NEAR(lowCap.red, bright.red / 2.0, 3.0);  // CAP 7 of 15: half the gain
    SendCommand(port, "$ACT");
    ClosePort(port);

    ASSERT_EQ(kill(sim.pid, SIGTERM), 0);
    EXPECT_EQ(Wait(sim.pid), 0);
    fclose(sim.out);
}

// --counts: what a benchmark compares with the records written. The readings
// counted are the ones the far end received up to the hang-up, garbage lines
// among the lines but not among the readings.
TEST(VelkSimProgram, CountsWhatItSentUpToTheHangUp) {
    const std::string file = ::testing::TempDir() + "/velk-sim-counts-" + std::to_string(getpid());
    std::remove(file.c_str());
    Child sim = Spawn({"--hang-up-after", "12", "--garbage", "4", "--counts", file});
    ASSERT_GT(sim.pid, 0);
    char pathLine[256] = {};
    ASSERT_NE(fgets(pathLine, sizeof pathLine, sim.out), nullptr);
    std::string path(pathLine);
    path.pop_back();
    PortHandle port = OpenDevice(path);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << path;
    ConfigurePort(port);
    SendCommand(port, "$ACV");
    SendCommand(port, "$ACS%04X", 10);
    int readings = 0, lines = 0;
    char line[kLineBufferSize];
    while (ReadLine(port, line, sizeof line) != nullptr && line[0] != '\0') {
        ++lines;
        if (ParseReadingLine(line)) ++readings;
    }
    ClosePort(port);
    EXPECT_EQ(Wait(sim.pid), 0);
    fclose(sim.out);
    EXPECT_EQ(lines, 15);  // twelve and a garbage line before every fourth
    std::ifstream in(file);
    const std::string counts(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(counts, "readings " + std::to_string(readings) + " lines 15 dropped 0 hung-up\n");
    EXPECT_EQ(readings, 9);  // after the three lines of the handshake
    std::remove(file.c_str());
}

// Resident memory of a process in kilobytes.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// A peer that floods the board with commands and never reads: the board's
// memory stays flat.
TEST(VelkSimProgram, MemoryStaysFlatUnderAnUnreadFlood) {
    // Under AddressSanitizer freed memory waits in a quarantine of up to
    // 256 MB before it is reused: with none, the figures are the program's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string saved = asan != nullptr ? asan : "";
    ::setenv("ASAN_OPTIONS", (saved + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0").c_str(), 1);
    Child sim = Spawn({"--seed", "1"});
    if (asan != nullptr) ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else ::unsetenv("ASAN_OPTIONS");
    ASSERT_GT(sim.pid, 0);
    char pathLine[256] = {};
    ASSERT_NE(fgets(pathLine, sizeof pathLine, sim.out), nullptr);
    std::string path(pathLine);
    path.pop_back();
    PortHandle port = OpenDevice(path);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << path;
    ConfigurePort(port);

    // Every "$ACV" asks for three lines, every "$ACR" for one: 120 bytes of
    // replies for 16 bytes of commands. Readings run all the while.
    const std::string burst = [] {
        std::string b = *FormatFrame("$ACS%04X", 1);
        for (int i = 0; i < 1000; ++i) b += *FormatFrame("$ACV") + *FormatFrame("$ACR");
        return b;
    }();
    auto flood = [&](int bursts) {
        for (int i = 0; i < bursts; ++i)
            ASSERT_EQ(WriteBytes(port, burst.data(), static_cast<int>(burst.size())), static_cast<int>(burst.size()));
    };
    flood(10);  // the queues are full from here on
    const long settled = ResidentKb(sim.pid);
    flood(100);  // 200000 more commands, some 8 MB of replies nobody reads
    const long after = ResidentKb(sim.pid);
    std::printf("velk-sim VmRSS: %ld kB after 20000 commands, %ld kB after 220000\n", settled, after);
    ASSERT_GT(settled, 0);
    EXPECT_LT(after - settled, 1024) << "grew from " << settled << " kB to " << after << " kB";
    ClosePort(port);
    ASSERT_EQ(kill(sim.pid, SIGTERM), 0);
    EXPECT_EQ(Wait(sim.pid), 0);
    fclose(sim.out);
}

TEST(VelkSimProgram, LinkRefusesAPathItDidNotMake) {
    const std::string file = ::testing::TempDir() + "/velk-sim-notes-" + std::to_string(getpid());
    { std::ofstream(file) << "my notes\n"; }
    Child sim = Spawn({"--link", file});
    ASSERT_GT(sim.pid, 0);
    EXPECT_EQ(ReadAll(sim.out), "");  // no path: no board
    fclose(sim.out);
    EXPECT_EQ(Wait(sim.pid), 1);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "my notes\n");
    std::remove(file.c_str());
}

}  // namespace
// The demo's board (scripts/run.sh): the first reading after connecting, with
// the LED at 0 as the program sets it, shows clear levels and puts the marker
// well inside the chart.
TEST(VelkSimProgram, TheDemoBoardShowsAColourAtOnceWithTheLedOff) {
    std::ifstream file(VELK_DEMO_BOARD_OPTIONS);
    ASSERT_TRUE(file) << VELK_DEMO_BOARD_OPTIONS;
    std::istringstream words{std::string(std::istreambuf_iterator<char>(file), {})};
    std::vector<std::string> args{std::istream_iterator<std::string>(words), {}};
    args.insert(args.end(), {"--seed", "5"});
    Child sim = Spawn(args);
    ASSERT_GT(sim.pid, 0);
    char pathLine[256] = {};
    ASSERT_NE(fgets(pathLine, sizeof pathLine, sim.out), nullptr);
    std::string path(pathLine);
    path.pop_back();

    PortHandle port = OpenDevice(path);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << path;
    ConfigurePort(port);
    SendCommand(port, "$ACV");
    char line[kLineBufferSize];
    for (int i = 0; i < 3; ++i) ASSERT_NE(ReadLine(port, line, sizeof line), nullptr);
    SendCommand(port, "$ACL%02X", 0);
    SendCommand(port, "$ACS");
    std::optional<Levels> first;
    for (int i = 0; i < 20 && !first; ++i) {
        if (ReadLine(port, line, sizeof line) == nullptr) break;
        first = ParseReadingLine(line);
    }
    SendCommand(port, "$ACT");
    ClosePort(port);
    ASSERT_EQ(kill(sim.pid, SIGTERM), 0);
    EXPECT_EQ(Wait(sim.pid), 0);
    fclose(sim.out);
    ASSERT_TRUE(first.has_value());

    for (std::int32_t level : {first->red, first->green, first->blue, first->clear}) EXPECT_GE(level, 150);
    const Hsv hsv = RgbToHsv(first->red, first->green, ApplyBlueGain(first->blue));
    EXPECT_GE(hsv.saturation, 0.3);
    const QImage chart = MakeChartPicture();
    const MarkerPosition at = ChartMarkerPosition(hsv.hue, hsv.value, chart.height());
    // at least a tenth of the chart from every edge
    EXPECT_GE(at.x, chart.width() / 10);
    EXPECT_LE(at.x, chart.width() - chart.width() / 10);
    EXPECT_GE(at.y, chart.height() / 10);
    EXPECT_LE(at.y, chart.height() - chart.height() / 10);
}

}  // namespace velk
