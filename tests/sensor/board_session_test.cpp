// SPDX-License-Identifier: MIT
// The board session on pseudo-terminals: the poll step against the test's
// own far end, the connection against the simulated board.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "sensor/board_session.h"
#include "simulator/simulated_board.h"
#include "tests/support/pty_pair.h"
#include "tests/support/texts.h"

namespace velk {
namespace {

using namespace std::chrono_literals;

using test::Frame;

// The poll step against the test's own far end: each step one line by the
// line reader's rules, told to the line observers.
class PollStep : public ::testing::Test {
protected:
    // Each test opens the terminal's slave side and records every line and loss the session
    // reports, then drives Poll by hand.
    void SetUp() override
    {
        ASSERT_TRUE(pty_.ok());
        ASSERT_TRUE(session_.OpenPath(pty_.slavePath()).ok());
        session_.ConfigurePort();
        session_.AddLineObserver([this](const char* line) { lines_.emplace_back(line); });
        session_.AddLossObserver([this] { ++losses_; });
    }

    // The master side of the pair plays the board: what the test sends there is what the session
    // reads.
    test::PtyPair pty_;
    BoardSession session_;
    std::vector<std::string> lines_;
    int losses_ = 0;
};

TEST_F(PollStep, OneLinePerStepCutAtTheLineFeedOrAfter255Characters)
{
    const std::string longLine(300, 'x');
    ASSERT_TRUE(pty_.Send("$ADD1,2,3,4\r\nsecond\n" + longLine + "\n"));
    // Four polls give four lines. The CR LF line keeps both characters, and the 300 x's are cut
    // after 255, leaving 45 plus the line feed.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(session_.Poll(), PollResult::Line);
    EXPECT_EQ(lines_, (std::vector<std::string>{"$ADD1,2,3,4\r\n", "second\n", std::string(255, 'x'),
                                                std::string(45, 'x') + "\n"}));
    // Only the first line was a reading, so the later lines leave it as the last reading.
    ASSERT_TRUE(session_.LastReading());
    EXPECT_EQ(session_.LastReading()->clear, 4);
}

// Noise on the line may put a NUL byte first: the line then reads as empty
// text, but the board is talking and must not be taken for a silent one.
TEST_F(PollStep, ALineThatANulByteStartsIsALineNotSilence)
{
    // The explicit length of 25 (one NUL plus two 12-character lines) keeps the leading NUL, which
    // a plain C string would stop at.
    ASSERT_TRUE(pty_.Send(std::string("\0$ADD1,2,3,4\n$ADD5,6,7,8\n", 25)));
    EXPECT_EQ(session_.Poll(), PollResult::Line);
    // The first line reads as empty text, so no reading is taken from it, yet it still counts as a
    // line.
    EXPECT_FALSE(session_.LastReading()) << "the line ends at its NUL";
    EXPECT_EQ(session_.Poll(), PollResult::Line);
    ASSERT_TRUE(session_.LastReading());
    EXPECT_EQ(session_.LastReading()->red, 5);
}

// A window times its next tick by whether the last one had to wait.
TEST_F(PollStep, TellsWhetherTheLineHadToBeWaitedFor)
{
    ASSERT_TRUE(pty_.Send("$ADD1,2,3,4\n"));
    // The pause lets the whole line queue up, so the poll finds it without waiting.
    std::this_thread::sleep_for(50ms);  // the whole line is in the terminal's queue
    ASSERT_EQ(session_.Poll(), PollResult::Line);
    EXPECT_FALSE(session_.LastPollWaited());

    // The second line arrives 60 ms after the poll starts, so that poll has to wait for it.
    std::thread late([this] {
        std::this_thread::sleep_for(60ms);
        pty_.Send("$ADD5,6,7,8\n");
    });
    ASSERT_EQ(session_.Poll(), PollResult::Line);
    EXPECT_TRUE(session_.LastPollWaited());
    // The thread is joined before the fixture and its terminal go away.
    late.join();
}

TEST_F(PollStep, ASilentBoardGivesAnEmptyLineAfterTheLineReadersAttempts)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session_.Poll(), PollResult::Silent);
    const auto took = std::chrono::steady_clock::now() - start;
    // The bounds cover the line reader's attempts. Silence is reported once, as a single empty
    // line to the observers.
    EXPECT_GE(took, 2400ms);
    EXPECT_LT(took, 5000ms);
    EXPECT_EQ(lines_, (std::vector<std::string>{""}));
    EXPECT_TRUE(session_.IsOpen()) << "silence is no loss";
    EXPECT_EQ(losses_, 0);
}

TEST_F(PollStep, AWakeDescriptorOrADeadlineEndsTheStepAndTellsNobody)
{
    int wake[2];
    ASSERT_EQ(::pipe2(wake, O_CLOEXEC), 0);
    // The byte makes the wake descriptor readable, so the poll returns Woken at once without
    // reading the terminal.
    ASSERT_EQ(::write(wake[1], "x", 1), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session_.Poll({wake[0], std::nullopt, std::nullopt}), PollResult::Woken);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    ::close(wake[0]);
    ::close(wake[1]);

    // No line feed follows, so the poll runs into its 150 ms deadline, the partial line goes to no
    // observer, and the port stays open.
    ASSERT_TRUE(pty_.Send("$AD"));  // a line begun when time runs out is dropped
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(session_.Poll({-1, start + 150ms, std::nullopt}), PollResult::Expired);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 140ms);
    EXPECT_LT(took, 1000ms);
    EXPECT_TRUE(lines_.empty());
    EXPECT_TRUE(session_.IsOpen());
}

TEST_F(PollStep, AHangUpIsTheLossOfTheLinkAtOnce)
{
    ASSERT_TRUE(pty_.Send("$ADD1,2,3,4\n"));
    ASSERT_EQ(session_.Poll(), PollResult::Line);
    // Closing the master hangs up the slave side, which the next poll takes as the loss of the
    // link.
    pty_.CloseMaster();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session_.Poll(), PollResult::Lost);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    EXPECT_EQ(losses_, 1);
    EXPECT_FALSE(session_.IsOpen());
    EXPECT_EQ(session_.state(), SessionState::Lost);
    EXPECT_EQ(lines_.size(), 1u) << "a lost line is no line";
    // After a loss the closed session only reports silence and counts no second loss.
    EXPECT_EQ(session_.Poll(), PollResult::Silent) << "nothing more to poll";
    EXPECT_EQ(losses_, 1);
}

// The seed is forced to 3 whatever the options say. The result is null if the board cannot open or
// start.
std::unique_ptr<sim::SimulatedBoard> StartBoard(sim::BoardOptions options = {})
{
    options.seed = 3;
    auto board = std::make_unique<sim::SimulatedBoard>(options);
    if (!board->Open() || !board->Start()) return nullptr;
    return board;
}

TEST(BoardSession, RunsAndTellsItsObserversEachReadingUntilStopped)
{
    {
        auto board = StartBoard();
        ASSERT_TRUE(board);
        BoardSession session;
        ASSERT_TRUE(session.Connect(board->DevicePath()).ok());
        EXPECT_EQ(session.state(), SessionState::Running);

        std::vector<ReadingRecord> seen;
        const int id = session.AddReadingObserver([&](const ReadingRecord& r) { seen.push_back(r); });
        // Up to 50 polls, each of which must give a line, are allowed for three readings to
        // arrive.
        for (int polls = 0; seen.size() < 3 && polls < 50; ++polls) ASSERT_EQ(session.Poll(), PollResult::Line);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen.back().time, session.LastReading()->time);
        // The record carries the session's last reading time and the blue level with the blue gain
        // applied.
        EXPECT_EQ(seen.back().blueGained, ApplyBlueGain(seen.back().blue));

        session.RemoveObserver(id);
        // Lines fed straight to AcceptReadingLine go through the same parsing, and a line with
        // three levels is rejected.
        EXPECT_FALSE(session.AcceptReadingLine("$ADD1,2,3") ) << "three levels are no reading";
        EXPECT_TRUE(session.AcceptReadingLine("$ADD1,2,3,4*00"));
        EXPECT_EQ(seen.size(), 3u) << "a removed observer hears nothing";

        EXPECT_TRUE(session.Stop());
        EXPECT_FALSE(session.IsOpen());
        EXPECT_EQ(session.state(), SessionState::Closed);
        EXPECT_FALSE(session.Stop()) << "nothing left to stop";
        ASSERT_TRUE(board->WaitForFrames(3, 2000));
        // The frames the board received in order, from Connect through Stop.
        EXPECT_EQ(board->Frames(), (std::vector<std::string>{Frame("$ACV"), Frame("$ACS0064"), Frame("$ACT")}));
    }
}

// A window may open or close another window from inside a reading: the
// observers it adds hear the next reading, those it removes none after.
TEST(BoardSession, ObserversMayAddAndRemoveObserversWhileTheyAreCalled)
{
    BoardSession session;
    std::vector<std::string> heard;
    int first = 0;
    int second = 0;
    // On the first reading this observer removes itself and the second one before that one is
    // reached, and adds 20 more. Only those 20 hear the next reading.
    first = session.AddReadingObserver([&](const ReadingRecord&) {
        heard.push_back("first");
        session.RemoveObserver(first);
        session.RemoveObserver(second);
        // Enough to make the list grow while this call is under way.
        for (int i = 0; i < 20; ++i) session.AddReadingObserver([&](const ReadingRecord&) { heard.push_back("added"); });
    });
    second = session.AddReadingObserver([&](const ReadingRecord&) { heard.push_back("second"); });
    ASSERT_TRUE(session.AcceptReadingLine("$ADD1,2,3,4*00"));
    EXPECT_EQ(heard, std::vector<std::string>{"first"});
    heard.clear();
    ASSERT_TRUE(session.AcceptReadingLine("$ADD1,2,3,4*00"));
    EXPECT_EQ(heard, std::vector<std::string>(20, "added"));
}

// The LED level and offset mode are known only from what the session sent;
// CAP and INT also from what the board reported. A new connection forgets.
TEST(BoardSession, KnowsTheConditionsItSetOrRead)
{
    auto board = StartBoard();
    ASSERT_TRUE(board);
    BoardSession session;
    ASSERT_TRUE(session.Connect(board->DevicePath()).ok());
    // Right after connecting, nothing has been set or read yet.
    EXPECT_FALSE(session.Conditions().Complete());
    session.SetLedLevel(120);
    session.SetOffsetMode(true);
    EXPECT_EQ(session.Conditions().ledLevel, 120);
    EXPECT_FALSE(session.Conditions().gains);
    session.RequestParameters();
    // The parameters come back as a line, so polling goes on until the gains are known.
    for (int polls = 0; !session.Conditions().gains && polls < 50; ++polls) ASSERT_EQ(session.Poll(), PollResult::Line);
    ASSERT_TRUE(session.Conditions().Complete());
    EXPECT_EQ(*session.Conditions().Complete(), (MeasuringConditions{kResetGains, 120, true}));
    const GainSettings gains{{8, 9, 10, 11}, {500, 600, 700, 800}};
    session.WriteParameters(gains);
    EXPECT_EQ(session.Conditions().gains, gains);
    // A reset brings back the reset gains and turns the offset mode off.
    session.ResetSensor();
    EXPECT_EQ(session.Conditions().gains, kResetGains);
    EXPECT_EQ(session.Conditions().offsetMode, false);
    session.Stop();
    // A fresh connection drops the LED level and gains that the earlier connection knew.
    ASSERT_TRUE(session.Connect(board->DevicePath()).ok());
    EXPECT_FALSE(session.Conditions().ledLevel);
    EXPECT_FALSE(session.Conditions().gains);
    session.Stop();
}

TEST(BoardSession, FailuresAreValuesWithTheirPathAndThePortIsLetGo)
{
    test::PtyPair held;
    // Holding the slave open makes the next Connect on it find the port busy.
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
    // Each failure must carry its path and a reason that contains the given text.
    const Case cases[] = {
        {"/nonexistent/velk-tty", SessionResult::Absent, "/nonexistent/velk-tty"},
        {held.slavePath(), SessionResult::Busy, "in use"},
        {answersWrong->DevicePath(), SessionResult::NoHandshake, "$velk lower case"},
        {silent->DevicePath(), SessionResult::TimedOut, "no answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToString(c.result));
        BoardSession session;
        const SessionError e = session.Connect(c.path);
        EXPECT_EQ(e.result, c.result);
        EXPECT_EQ(e.devicePath, c.path);
        EXPECT_NE(e.reason.find(c.inReason), std::string::npos) << e.reason;
        EXPECT_FALSE(session.IsOpen());
        EXPECT_EQ(session.state(), SessionState::Closed);
    }
    // Nothing reached the held port, so the busy case wrote nothing.
    EXPECT_EQ(held.Drain(), "");
    ClosePort(holder);
}

}  // namespace
}  // namespace velk
