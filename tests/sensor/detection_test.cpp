// SPDX-License-Identifier: MIT
// Finding the board among mapped ports: simulated boards that answer, answer
// wrongly or are not there, on pseudo-terminals.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sensor/detection.h"
#include "simulator/simulated_board.h"
#include "tests/support/texts.h"

namespace velk {
namespace {

using test::Frame;

// A fixed seed for every simulated board. Null is returned if the board cannot open or start.
std::unique_ptr<sim::SimulatedBoard> StartBoardToFind(sim::BoardOptions options = {})
{
    options.seed = 5;
    auto board = std::make_unique<sim::SimulatedBoard>(options);
    if (!board->Open() || !board->Start()) return nullptr;
    return board;
}

// No default device: only what a test maps is there.
PortMap EmptyMap()
{
    // Maps every port from first to last to no device, so only the ports a test maps have anything
    // behind them.
    PortMap map;
    for (int port = kFirstPort; port <= kLastPort; ++port) map.Map(port, std::nullopt);
    return map;
}

// Port 2 has a board whose handshake text is wrong, port 3 a path that does not exist, and ports 5
// and 8 working boards.
class Detect : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::BoardOptions wrongOptions;
        wrongOptions.handshakeText = "$velk lower case";
        wrong_ = StartBoardToFind(wrongOptions);
        first_ = StartBoardToFind();
        second_ = StartBoardToFind();
        ASSERT_TRUE(wrong_ && first_ && second_);
        map_.Map(2, wrong_->DevicePath());
        map_.Map(3, "/nonexistent/velk-tty");
        map_.Map(5, first_->DevicePath());
        map_.Map(8, second_->DevicePath());
    }

    std::unique_ptr<sim::SimulatedBoard> wrong_, first_, second_;
    // Initialised before SetUp runs, so SetUp's mappings are made on the empty map.
    PortMap map_ = EmptyMap();
};

TEST_F(Detect, TheFirstPortThatAnswersConnectsAndTheOthersAreReported)
{
    BoardSession session;
    std::vector<int> tried;
    // The callback is asked before each port and returns true to go on. The search stops at the
    // first board that answers.
    const Detection d = DetectBoard(session, map_, [&](int port) {
        tried.push_back(port);
        return true;
    });
    EXPECT_EQ(d.port, 5);
    EXPECT_FALSE(d.stopped);
    EXPECT_EQ(tried, (std::vector<int>{2, 3, 5})) << "unmapped ports are passed over, the search ends at the board";
    // Only the wrong handshake on port 2 counts as a failure. The unopenable path on port 3 does
    // not.
    ASSERT_EQ(d.failures.size(), 1u) << "a port with no device behind it is no failure";
    EXPECT_EQ(d.failures[0].port, 2);
    EXPECT_EQ(d.failures[0].error.result, SessionResult::NoHandshake);
    EXPECT_EQ(DescribeFailure(2, d.failures[0].error).rfind("COM2 (" + wrong_->DevicePath() + "): ", 0), 0u);
    EXPECT_EQ(session.state(), SessionState::Running);
    EXPECT_EQ(session.DevicePath(), first_->DevicePath());
    session.Stop();
    // The board on port 8 was never contacted, because the search stopped at port 5.
    EXPECT_TRUE(second_->Frames().empty());
}

TEST_F(Detect, TheProgressMayStopTheSearchBeforeAPort)
{
    BoardSession session;
    // Returning false for port 5 stops the search before that port. No session is open and the
    // board there receives nothing.
    const Detection d = DetectBoard(session, map_, [](int port) { return port < 5; });
    EXPECT_TRUE(d.stopped);
    EXPECT_EQ(d.port, 0);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_TRUE(first_->Frames().empty());
}

TEST_F(Detect, EveryPortAtOnceFindsEachBoardWithTheHandshakeAlone)
{
    std::mutex mutex;
    std::vector<std::pair<int, int>> progress;
    // All four mapped ports are probed, and the callback may run on several threads, hence the
    // mutex. It is called once before any port is done and once after each, giving five calls.
    const std::vector<FoundBoard> found = DetectAllBoards(map_, [&](int done, int total) {
        std::lock_guard lock(mutex);
        progress.emplace_back(done, total);
    });
    // Only the two working boards are found, in port order.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].port, 5);
    EXPECT_EQ(found[0].devicePath, first_->DevicePath());
    EXPECT_EQ(found[1].port, 8);
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress.front(), std::make_pair(0, 4));
    EXPECT_EQ(progress.back(), std::make_pair(4, 4));
    // Asked and let go: the boards are never told to report.
    for (const auto* board : {first_.get(), second_.get()}) {
        ASSERT_TRUE(board->WaitForFrames(2, 2000));
        EXPECT_EQ(board->Frames(), (std::vector<std::string>{Frame("$ACV"), Frame("$ACT")}));
    }
}

}  // namespace
}  // namespace velk
