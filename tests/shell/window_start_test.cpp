// SPDX-License-Identifier: MIT
// velk --port and --connect: one window per board started from a script. The
// first window is the program itself, given its port as a device path; the
// second, this process's start-up routine, asks for the same port by its COMn
// and is told that the first holds it.
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include "shell_fixture.h"

extern char** environ;

namespace velk::test {
namespace {

using WindowStart = ShellTest;

TEST_F(WindowStart, TheGivenPortIsTakenAtStartAndASecondWindowOnItIsToldItIsHeld)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    board.SetLines(Tick);
    const std::string profile = "[Device]\nPort=COM2\n" + PortsSection({{5, board.DevicePath()}});
    WriteFile(profile);                                         // this process's window
    std::ofstream(configDir_ / "velk.INI", std::ios::binary) << profile;  // the program's

    std::vector<std::string> args = {VELK_PROGRAM, "--port", board.DevicePath(), "--connect"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The program has no leak rules built in: the suite's, as for its other runs.
    std::vector<std::string> env = {"LSAN_OPTIONS=suppressions=" VELK_LSAN_RULES};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("LSAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t first = -1;
    ASSERT_EQ(::posix_spawn(&first, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    struct Reap {
        pid_t& pid;
        ~Reap()
        {
            if (pid <= 0) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{first};
    // Connected without a click: the handshake and the start of the readings.
    ASSERT_TRUE(board.WaitForCount("$ACS", 1, 15000)) << "the first window did not connect";

    app_.m_start = {5, true};
    EXPECT_EQ(RunProgram([&](CSensorDlg& dlg) {
                  EXPECT_EQ(Selection(dlg), 5) << "COM5, not the remembered COM2";
                  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 5000)) << "no box";
                  EXPECT_FALSE(dlg.Session().IsOpen());
                  Key(dlg, Qt::Key_Escape);
              }),
              FALSE);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "ﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません");
    EXPECT_EQ(boxes_[0].caption, "ﾃﾞﾊﾞｲｽｴﾗｰ");
    EXPECT_EQ(boxes_[0].detail, "COM5 (" + board.DevicePath() + "): 他のﾌﾟﾛｸﾞﾗﾑが使用中です\n");
    EXPECT_EQ(board.Count("$ACV"), 1u) << "the second window never wrote to the held port";

    // The first closes on SIGTERM as its close box does, remembering the port
    // it was started on.
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    first = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Profile(configDir_ / "velk.INI").GetString("Device", "Port"), "COM5");
}

}  // namespace
}  // namespace velk::test
