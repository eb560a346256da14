// SPDX-License-Identifier: MIT
// The board session on pseudo-terminals: the blocking line reader against the
// test's own far end, the connection against the simulated board.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "sensor/board_session.h"
#include "simulator/simulated_board.h"
#include "tests/support/pty_pair.h"

namespace velk {
namespace {

using namespace std::chrono_literals;

std::string Frame(const char* body)
{
    std::string f = FormatFrame("%s", body).value_or("");
    if (!f.empty()) f.pop_back();
    return f;
}

class BlockingLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty_.ok());
        ASSERT_TRUE(session_.OpenPath(pty_.slavePath()).ok());
        session_.ConfigurePort();
    }
    LineStatus Next(std::chrono::milliseconds wait = 500ms, int wakeFd = -1)
    {
        return session_.ReadLineWithin(line_, wait, wakeFd);
    }

    test::PtyPair pty_;
    BoardSession session_{LineWait::Blocking};
    std::string line_;
};

TEST_F(BlockingLines, CutsAtTheLineFeedOrAfter255CharactersAsTheWindowsReaderDoes)
{
    const std::string longLine(300, 'x');
    ASSERT_TRUE(pty_.Send("$ADD1,2,3,4\r\nsecond\n" + longLine + "\n"));
    ASSERT_EQ(Next(), LineStatus::Line);
    EXPECT_EQ(line_, "$ADD1,2,3,4\r\n");
    ASSERT_EQ(Next(), LineStatus::Line);
    EXPECT_EQ(line_, "second\n");
    ASSERT_EQ(Next(), LineStatus::Line);
    EXPECT_EQ(line_, std::string(255, 'x'));
    ASSERT_EQ(Next(), LineStatus::Line);
    EXPECT_EQ(line_, std::string(45, 'x') + "\n");

    // A part of a line when time runs out, then nothing.
    ASSERT_TRUE(pty_.Send("$AD"));
    ASSERT_EQ(Next(100ms), LineStatus::Line);
    EXPECT_EQ(line_, "$AD");
    EXPECT_EQ(Next(50ms), LineStatus::TimedOut);
    EXPECT_EQ(line_, "");
}

TEST_F(BlockingLines, AWakeDescriptorEndsTheWaitAtOnce)
{
    int wake[2];
    ASSERT_EQ(::pipe2(wake, O_CLOEXEC), 0);
    ASSERT_EQ(::write(wake[1], "x", 1), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Next(5000ms, wake[0]), LineStatus::Woken);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    ::close(wake[0]);
    ::close(wake[1]);
}

TEST_F(BlockingLines, AHangUpIsALostLinkAtOnceNotASilence)
{
    ASSERT_TRUE(pty_.Send("$ADD1,2,3,4\n"));
    ASSERT_EQ(Next(), LineStatus::Line);
    pty_.CloseMaster();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Next(5000ms), LineStatus::Lost);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
}

std::unique_ptr<sim::SimulatedBoard> StartBoard(sim::BoardOptions options = {})
{
    options.seed = 3;
    auto board = std::make_unique<sim::SimulatedBoard>(options);
    if (!board->Open() || !board->Start()) return nullptr;
    return board;
}

TEST(BoardSession, RunsAndTellsItsObserversEachReadingUntilStopped)
{
    for (const LineWait wait : {LineWait::Attempts, LineWait::Blocking}) {
        SCOPED_TRACE(wait == LineWait::Attempts ? "attempts" : "blocking");
        auto board = StartBoard();
        ASSERT_TRUE(board);
        BoardSession session(wait);
        ASSERT_TRUE(session.Connect(board->DevicePath()).ok());
        EXPECT_EQ(session.state(), SessionState::Running);

        std::vector<ReadingRecord> seen;
        const int id = session.AddReadingObserver([&](const ReadingRecord& r) { seen.push_back(r); });
        char line[kLineBufferSize];
        int readings = 0;
        while (readings < 3) {
            ASSERT_NE(session.ReadLine(line, sizeof line), nullptr);
            if (session.AcceptLine(line) == LineKind::Reading) ++readings;
        }
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen.back().time, session.LastReading()->time);
        EXPECT_EQ(seen.back().blueGained, ApplyBlueGain(seen.back().blue));

        session.RemoveObserver(id);
        EXPECT_FALSE(session.AcceptReadingLine("$ADD1,2,3") ) << "three levels are no reading";
        EXPECT_TRUE(session.AcceptReadingLine("$ADD1,2,3,4*00"));
        EXPECT_EQ(seen.size(), 3u) << "a removed observer hears nothing";

        EXPECT_TRUE(session.Stop());
        EXPECT_FALSE(session.IsOpen());
        EXPECT_EQ(session.state(), SessionState::Closed);
        EXPECT_FALSE(session.Stop()) << "nothing left to stop";
        ASSERT_TRUE(board->WaitForFrames(3, 2000));
        EXPECT_EQ(board->Frames(), (std::vector<std::string>{Frame("$ACV"), Frame("$ACS0064"), Frame("$ACT")}));
    }
}

TEST(BoardSession, FailuresAreValuesWithTheirPathAndThePortIsLetGo)
{
    test::PtyPair held;
    PortHandle holder = OpenDevice(held.slavePath());
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    sim::BoardOptions wrong;
    wrong.handshakeText = "$velk lower case";
    auto answersWrong = StartBoard(wrong);
    sim::BoardOptions quiet;
    quiet.silent = true;
    auto silent = StartBoard(quiet);
    ASSERT_TRUE(answersWrong && silent);

    struct Case {
        std::string path;
        SessionResult result;
        std::string inReason;
    };
    const Case cases[] = {
        {"/nonexistent/velk-tty", SessionResult::Absent, "/nonexistent/velk-tty"},
        {held.slavePath(), SessionResult::Busy, "in use"},
        {answersWrong->DevicePath(), SessionResult::NoHandshake, "$velk lower case"},
        {silent->DevicePath(), SessionResult::TimedOut, "no answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToString(c.result));
        BoardSession session(LineWait::Blocking);
        const SessionError e = session.Connect(c.path);
        EXPECT_EQ(e.result, c.result);
        EXPECT_EQ(e.devicePath, c.path);
        EXPECT_NE(e.reason.find(c.inReason), std::string::npos) << e.reason;
        EXPECT_FALSE(session.IsOpen());
        EXPECT_EQ(session.state(), SessionState::Closed);
    }
    EXPECT_EQ(held.Drain(), "");
    ClosePort(holder);
}

}  // namespace
}  // namespace velk
