// SPDX-License-Identifier: MIT
// The connection lifecycle through the window: connect on a chosen port or by
// automatic detection, polling, disconnect and link loss, each against the
// simulated board (or a scripted far end) on pseudo-terminals.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSlider>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/framing.h"
#include "dialog_fixture.h"
#include "simulator/simulated_board.h"
#include "tests/support/board_end.h"
#include "tests/support/texts.h"

namespace velk::test {
namespace {

// A frame as the board logs it: body and checksum, without the carriage return.

std::unique_ptr<sim::SimulatedBoard> StartBoard(sim::BoardOptions options = {})
{
    options.seed = 1;
    auto board = std::make_unique<sim::SimulatedBoard>(std::move(options));
    std::string error;
    EXPECT_TRUE(board->Open(&error)) << error;
    EXPECT_TRUE(board->Start());
    return board;
}

using ConnectionTest = UiFixture;

TEST_F(ConnectionTest, ConnectOnAChosenPortHandshakesStartsReportingAndSendsTheLedLevel)
{
    auto board = StartBoard();
    WriteProfile("COM3", {{3, board->DevicePath()}});
    Open();
    auto* slider = qobject_cast<QSlider*>(Item(IDC_LED_SLIDER));
    slider->setSliderPosition(0x80);  // moved while disconnected: sent at the connect

    Click(IDC_CONNECT);
    ASSERT_TRUE(boxes_.empty()) << boxes_[0].detail;
    ExpectConnected(true);
    // The clicked button, now disabled, hands the focus to its counterpart.
    EXPECT_EQ(QApplication::focusWidget(), Item(IDC_DISCONNECT));
    ASSERT_TRUE(board->WaitForFrames(3, 2000));
    EXPECT_EQ(board->Frames(), (std::vector<std::string>{Frame("$ACV"), Frame("$ACS0064"), Frame("$ACL80")}));
    EXPECT_EQ(Text(IDC_LED_LEVEL), "128");

    // Polled lines reach the received-data text and the reading pipeline.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(IDC_RECEIVED).rfind("$ADD", 0) == 0; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(IDC_LEVEL_RED) != "0"; }, 3000));

    // The same while another window is active (an X server without a window
    // manager activates by the pointer): the focus comes back to Connect.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    Click(IDC_DISCONNECT);
    ExpectConnected(false);
    ASSERT_NE(QApplication::activeWindow(), Window());
    EXPECT_EQ(Window()->focusWidget(), Item(IDC_CONNECT));
    ASSERT_TRUE(board->WaitForFrames(4, 2000));
    EXPECT_EQ(board->Frames().back(), Frame("$ACT"));
    const std::string last = Text(IDC_RECEIVED);
    QTest::qWait(150);  // no tick runs once disconnected
    EXPECT_EQ(Text(IDC_RECEIVED), last);
    EXPECT_EQ(board->Frames().size(), 4u);
}

TEST_F(ConnectionTest, APolledLineIsShownExactlyAsRead)
{
    const std::string line = "$XYZ \t\x01\xc3\xa4 odd bytes\r\n";
    BoardEnd end;  // the test's own, so that a tick reads exactly these bytes
    end.SetLine(line);
    WriteProfile("COM7", {{7, end.DevicePath()}});
    Open();
    Click(IDC_CONNECT);
    ExpectConnected(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(IDC_RECEIVED) == line; }, 3000)) << Text(IDC_RECEIVED);
    EXPECT_EQ(qobject_cast<QLabel*>(Item(IDC_RECEIVED))->text().toStdString(), "$XYZ ä odd bytes");
}

// Automatic detection over: an absent device, a port another opener holds, a
// silent board, a board that answers with something else, then the board.
// Every port that opened heard "$ACV"; the board is found; the selector stays.
TEST_F(ConnectionTest, AutomaticDetectionSkipsEveryPortThatIsNotTheBoard)
{
    PtyPair held;
    OpenError heldError;
    PortHandle holder = velk::OpenDevice(held.slavePath(), &heldError);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << heldError.reason;
    sim::BoardOptions silentOptions;
    silentOptions.silent = true;
    auto silent = StartBoard(silentOptions);
    sim::BoardOptions otherOptions;
    otherOptions.handshakeText = "$VELOCITY 12";
    auto other = StartBoard(otherOptions);
    auto board = StartBoard();
    WriteProfile("(自動認識)", {{2, "/nonexistent/velk-tty"},
                               {3, held.slavePath()},
                               {4, silent->DevicePath()},
                               {5, other->DevicePath()},
                               {6, board->DevicePath()}});
    Open();
    Click(IDC_CONNECT);
    EXPECT_TRUE(boxes_.empty());
    ExpectConnected(true);
    EXPECT_EQ(Dlg().GetDlgItem(IDC_PORT_SELECTOR)->SendMessage(CB_GETCURSEL), 0);

    EXPECT_EQ(silent->Frames(), std::vector<std::string>{Frame("$ACV")});
    EXPECT_EQ(other->Frames(), std::vector<std::string>{Frame("$ACV")});
    ASSERT_TRUE(board->WaitForFrames(3, 2000));
    EXPECT_EQ(board->Frames()[0], Frame("$ACV"));
    EXPECT_EQ(board->Frames()[1], Frame("$ACS0064"));
    EXPECT_EQ(held.Drain(), "") << "the held port was never written";
    ClosePort(holder);
}

// Each cause in the window's own words, naming the port, its device and what
// the board answered.
TEST_F(ConnectionTest, AFailedConnectShowsWhyAndStaysDisconnected)
{
    PtyPair held;
    PortHandle holder = velk::OpenDevice(held.slavePath());
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    auto other = StartBoard([] {
        sim::BoardOptions o;
        o.handshakeText = "$velk lower case";
        return o;
    }());
    auto silent = StartBoard([] {
        sim::BoardOptions o;
        o.silent = true;
        return o;
    }());
    const std::string heldLine = "COM3 (" + held.slavePath() + "): 他のﾌﾟﾛｸﾞﾗﾑが使用中です";
    const std::string otherLine =
        "COM5 (" + other->DevicePath() + "): VELKｾﾝｻﾎﾞｰﾄﾞではない応答です: \"$velk lower case\"";
    const std::string silentLine = "COM6 (" + silent->DevicePath() + "): \"$ACV\" に応答がありません";
    struct Case {
        int index;
        const char* text;
        const char* caption;
        UINT icon;
        std::string detail;
    };
    const Case cases[] = {
        {2, "ﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません", "ﾃﾞﾊﾞｲｽｴﾗｰ", MB_ICONWARNING, "COM2 (/nonexistent/velk-tty): ﾃﾞﾊﾞｲｽがありません\n"},
        {3, "ﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません", "ﾃﾞﾊﾞｲｽｴﾗｰ", MB_ICONWARNING, heldLine + "\n"},
        {5, "ﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません", "ﾃﾞﾊﾞｲｽｴﾗｰ", MB_ICONWARNING, otherLine + "\n"},
        {6, "ﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません", "ﾃﾞﾊﾞｲｽｴﾗｰ", MB_ICONWARNING, silentLine + "\n"},
        {9, "ﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません", "ﾃﾞﾊﾞｲｽｴﾗｰ", MB_ICONWARNING,
         "COM9: ﾃﾞﾊﾞｲｽが割り当てられていません (ﾎﾟｰﾄ設定で割り当ててください)\n"},
        // every port that exists among COM1 to COM255 but is not the board, by its cause
        {0, "VELKセンサボードが見つかりません", "自動認識", MB_ICONINFORMATION,
         heldLine + "\n" + otherLine + "\n" + silentLine + "\n"},
    };
    WriteProfile("COM1", {{2, "/nonexistent/velk-tty"},
                          {3, held.slavePath()},
                          {5, other->DevicePath()},
                          {6, silent->DevicePath()}});
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        boxes_.clear();
        Select(c.index);
        Click(IDC_CONNECT);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, c.text);
        EXPECT_EQ(boxes_[0].caption, c.caption);
        EXPECT_EQ(boxes_[0].type & MB_ICONMASK, c.icon);
        EXPECT_EQ(boxes_[0].detail, c.detail);
        ExpectConnected(false);
    }
    EXPECT_EQ(other->Frames().size(), 2u) << "COM5 answered twice, never with $ACT";
    ClosePort(holder);
}

// No port leads to a device that exists: the box says so in the window's words.
TEST_F(ConnectionTest, AutomaticDetectionWithNoDeviceAtAllSaysSo)
{
    WriteProfile("(自動認識)", {{2, "/nonexistent/velk-tty"}});
    Open();
    Click(IDC_CONNECT);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "VELKセンサボードが見つかりません");
    EXPECT_EQ(boxes_[0].detail, "COM1 から COM255 までに、ｵｰﾌﾟﾝできるﾃﾞﾊﾞｲｽのあるﾎﾟｰﾄはありません。\n");
    ExpectConnected(false);
}

TEST_F(ConnectionTest, NoSelectionDoesNothing)
{
    auto board = StartBoard();
    WriteProfile("COM256", {{1, board->DevicePath()}});
    Open();
    ASSERT_EQ(Dlg().GetDlgItem(IDC_PORT_SELECTOR)->SendMessage(CB_GETCURSEL), -1);
    Click(IDC_CONNECT);
    EXPECT_TRUE(boxes_.empty());
    ExpectConnected(false);
    EXPECT_TRUE(board->Frames().empty());
}

TEST_F(ConnectionTest, ABoardThatHangsUpLeavesTheWindowDisconnectedSilently)
{
    sim::BoardOptions options;
    options.hangUpAfterLines = 6;  // the three handshake lines and three readings
    auto board = StartBoard(options);
    WriteProfile("COM1", {{1, board->DevicePath()}});
    Open();
    Click(IDC_CONNECT);
    ExpectConnected(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Enabled(IDC_CONNECT); }, 5000));
    ExpectConnected(false);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(Text(IDC_RECEIVED).rfind("$ADD", 0), 0u) << "the last line shown stays";
    EXPECT_EQ(QApplication::focusWidget(), Item(IDC_CONNECT));

    // A new connect starts from the beginning, and the level history shows
    // the loss as a gap before its first reading, however soon it comes.
    const std::size_t before = Dlg().History().size();
    ASSERT_GT(before, 0u);
    auto again = StartBoard();
    WriteProfile("COM1", {{1, again->DevicePath()}});
    // Connected from an edit box, by Enter: the focus stays where it was.
    Item(IDC_CAP_RED)->setFocus();
    QTest::keyClick(Item(IDC_CAP_RED), Qt::Key_Return);
    ExpectConnected(true);
    EXPECT_EQ(QApplication::focusWidget(), Item(IDC_CAP_RED));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dlg().History().size() > before; }, 3000));
    EXPECT_TRUE(Dlg().History()[before].gapBefore);
}

// The lines the window's ticks read, each with when it was read.
struct SeenLines {
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<std::string, Clock::time_point>> lines;

    explicit SeenLines(BoardSession& session)
    {
        session.AddLineObserver([this](const char* line) { lines.emplace_back(line, Clock::now()); });
    }
    std::optional<Clock::time_point> When(const std::string& line) const
    {
        for (const auto& [text, at] : lines)
            if (text == line) return at;
        return std::nullopt;
    }
};

// A board slower than the timer: every line is read once and in order, and
// when the board falls silent the tick that came due still ends after the
// line reader's 2.55 s, not sooner and not a whole deadline later.
TEST_F(ConnectionTest, ASlowBoardsLinesComeOnceInOrderAndItsSilenceEndsATickAfterTheLineDeadline)
{
    BoardEnd end;
    end.SetLines([](unsigned n) { return n <= 6 || n >= 36 ? "L" + std::to_string(n) + "\r\n" : std::string(); });
    WriteProfile("COM2", {{2, end.DevicePath()}});
    Open();
    SeenLines seen(Dlg().Session());
    Click(IDC_CONNECT);
    ExpectConnected(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.When("L38\r\n").has_value(); }, 8000));

    std::vector<std::string> readings;
    std::size_t silences = 0;
    for (const auto& [text, at] : seen.lines) {
        if (text.empty()) {
            ++silences;
            const auto quiet = at - *seen.When("L6\r\n");
            EXPECT_GE(quiet, std::chrono::milliseconds(2500)) << "a silence said too soon";
            EXPECT_LT(quiet, std::chrono::milliseconds(4500)) << "a silence said a deadline late";
        } else {
            readings.push_back(text);
        }
    }
    EXPECT_GE(silences, 1u);
    std::vector<std::string> expected;
    for (unsigned n : {1u, 2u, 3u, 4u, 5u, 6u, 36u, 37u, 38u}) expected.push_back("L" + std::to_string(n) + "\r\n");
    EXPECT_EQ(std::vector<std::string>(readings.begin(), readings.begin() + 9), expected);
}

// One line per tick: a line that comes before its tick is due waits for it,
// even while the window sleeps until the next line comes.
TEST_F(ConnectionTest, ALineBeforeItsTickWaitsForTheTick)
{
    BoardEnd end;
    WriteProfile("COM2", {{2, end.DevicePath()}});
    Open();
    SeenLines seen(Dlg().Session());
    Click(IDC_CONNECT);
    ExpectConnected(true);
    for (int i = 1; i <= 2; ++i) {
        // A silence said: the window now sleeps until a line comes; the first
        // is read when it comes, and the window sleeps again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.lines.empty() && seen.lines.back().first.empty(); }, 5000));
        QTest::qWait(100);  // past the next tick, which came due while the window slept
        const std::string first = "A" + std::to_string(i) + "\r\n";
        const std::string second = "B" + std::to_string(i) + "\r\n";
        ASSERT_TRUE(end.Send(first));
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.When(first).has_value(); }, 3000));
        QTest::qWait(5);
        ASSERT_TRUE(end.Send(second));
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.When(second).has_value(); }, 3000));
        EXPECT_GE(*seen.When(second) - *seen.When(first), std::chrono::milliseconds(45)) << second;
    }
}

// Two lines that come in one read, first while a tick waits, then while the
// window sleeps until a line comes: the second is already here, and its tick
// comes one period later, not when a silence would end.
TEST_F(ConnectionTest, TwoLinesInOneReadAreReadOnePeriodApart)
{
    BoardEnd end;
    end.SetLines([](unsigned n) { return n == 2 ? "C1\r\nC2\r\n" : std::string(); });
    WriteProfile("COM2", {{2, end.DevicePath()}});
    Open();
    SeenLines seen(Dlg().Session());
    Click(IDC_CONNECT);
    ExpectConnected(true);
    const auto apart = [&](const std::string& first, const std::string& second) {
        return *seen.When(second) - *seen.When(first);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.When("C2\r\n").has_value(); }, 5000));
    EXPECT_GE(apart("C1\r\n", "C2\r\n"), std::chrono::milliseconds(45));
    EXPECT_LT(apart("C1\r\n", "C2\r\n"), std::chrono::milliseconds(1000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.lines.empty() && seen.lines.back().first.empty(); }, 5000));
    QTest::qWait(100);
    ASSERT_TRUE(end.Send("D1\r\nD2\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.When("D2\r\n").has_value(); }, 5000));
    EXPECT_GE(apart("D1\r\n", "D2\r\n"), std::chrono::milliseconds(45));
    EXPECT_LT(apart("D1\r\n", "D2\r\n"), std::chrono::milliseconds(1000));
}

// The picture of the window for the README, connected with live readings, and
// a few facts about where things are in it.
TEST_F(ConnectionTest, WindowRendersWithBarsAndChartWhereTheTemplatePutsThem)
{
    sim::BoardOptions options;
    options.target = {0.85, 0.55, 0.15};
    auto board = StartBoard(options);
    WriteProfile("COM1", {{1, board->DevicePath()}});
    Open();
    qobject_cast<QSlider*>(Item(IDC_LED_SLIDER))->setSliderPosition(90);
    Click(IDC_CONNECT);
    ExpectConnected(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(IDC_LEVEL_RED) != "0"; }, 3000));
    QTest::qWait(200);  // a few more readings, so the bars and marker settle
    Item(IDC_PORT_SELECTOR)->setFocus();

    const QImage image = Window()->grab().toImage();
    ASSERT_TRUE(image.save(QStringLiteral(VELK_WINDOW_PNG)));
    const qreal dpr = image.devicePixelRatio();
    auto at = [&](int x, int y) { return image.pixelColor(QPoint(qRound(x * dpr), qRound(y * dpr))); };

    // The chart's picture: yellow at column 59 of its top rows, black at its bottom.
    const int left = Dlg().ChartRect().left;
    const int top = Dlg().ChartRect().top;
    const QColor yellow = at(left + 59, top + 1);
    EXPECT_GT(yellow.red(), 240);
    EXPECT_GT(yellow.green(), 240);
    EXPECT_LT(yellow.blue(), 20);
    EXPECT_EQ(at(left + 300, top + Dlg().ChartRect().Height() - 1), QColor(Qt::black));
    EXPECT_NE(at(left - 2, top + 100), at(left + 2, top + 100)) << "the chart starts at its left edge";

    // Bars: each filled from the bottom up to its level, empty above.
    for (int id : {IDC_BAR_RED, IDC_BAR_GREEN}) {
        SCOPED_TRACE(id);
        const QRect bar = Item(id)->geometry();
        auto* progress = dynamic_cast<ProgressBar*>(Item(id));
        ASSERT_NE(progress, nullptr);
        ASSERT_GT(progress->Position(), 100);
        ASSERT_LT(progress->Position(), 1000);
        const QColor bottom = at(bar.center().x(), bar.bottom() - 4);
        const QColor topColour = at(bar.center().x(), bar.top() + 4);
        EXPECT_NE(bottom, topColour);
        EXPECT_EQ(bottom, at(bar.center().x(), bar.top() + bar.height() * 5 / 6));
    }
    EXPECT_EQ(Item(IDC_BAR_RED)->geometry(), QRect(33, 348, 30, 221));
}

}  // namespace
}  // namespace velk::test
