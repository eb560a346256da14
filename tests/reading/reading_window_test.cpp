// SPDX-License-Identifier: MIT
// Reading lines through the main window: texts, bars and the chart's marker,
// from a far end that writes exact lines and from the simulated board.
#include "tests/reading/reading_window.h"

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "simulator/simulated_board.h"
#include "tests/support/board_end.h"
#include "platform/qt/handles.h"

namespace velk::test {
namespace {

class ReadingWindowTest : public WindowFixture {
protected:
    // Writes one line and waits until the poll has shown it.
    void Feed(const BoardEnd& board, const std::string& line)
    {
        ASSERT_TRUE(board.Send(line + "\n"));
        ASSERT_TRUE(WaitUntil([&] { return Received() == line; })) << "not polled: " << line;
    }

    std::array<std::string, 7> Texts() const
    {
        return {Text(IDC_LEVEL_RED), Text(IDC_LEVEL_GREEN), Text(IDC_LEVEL_BLUE), Text(IDC_LEVEL_CLEAR),
                Text(IDC_HUE),       Text(IDC_SATURATION),  Text(IDC_VALUE)};
    }
    std::array<int, 4> Bars() const
    {
        return {BarPosition(IDC_BAR_RED), BarPosition(IDC_BAR_GREEN), BarPosition(IDC_BAR_BLUE),
                BarPosition(IDC_BAR_CLEAR)};
    }
};

struct LineCase {
    const char* line;
    std::array<const char*, 7> texts;  // red, green, blue', clear; hue, saturation, value
    std::array<int, 4> bars;           // as the bars show them: within 0 to 1023
};

// clang-format off
const LineCase kLines[] = {
    // worked example: blue 728 becomes 800
    {"$ADD200,280,2D8,3FF*00", {"512", "640", "800", "1023", "213", "36", "78"}, {512, 640, 800, 1023}},
    // red and green tie at the maximum: the red formula, just below 60
    {"$ADD2BC,2BC,5B,0*00", {"700", "700", "100", "0", "59", "85", "68"}, {700, 700, 100, 0}},
    // red above 1023 is shown as received; the bar stops at its end
    {"$ADD44C,0,0,0*00", {"1100", "0", "0", "0", "0", "100", "107"}, {1023, 0, 0, 0}},
    // blue FFFFFFFF is -1; -1.1 truncates to -1
    {"$ADD0,0,FFFFFFFF,5*00", {"0", "0", "-1", "5", "60", "0", "0"}, {0, 0, 0, 5}},
    // blue 7FFFFFFF: the gain in 64 bits gives the capped 1023, not a wrapped level
    {"$ADD100,80,7FFFFFFF,10*00", {"256", "128", "1023", "16", "248", "87", "100"}, {256, 128, 1023, 16}},
    // levels at the ends of the int range: max - min needs 64 bits
    {"$ADD7FFFFFFF,80000000,0,0*00",
     {"2147483647", "-2147483648", "0", "0", "329", "200", "209920200"}, {1023, 0, 0, 0}},
    // lower-case digits, grey at full level: no hue, no saturation
    {"$ADD3ff,3ff,3ff,3ff*00", {"1023", "1023", "1023", "1023", "0", "0", "100"}, {1023, 1023, 1023, 1023}},
    // no checksum at all: used like any other line
    {"$ADD1,2,3,4", {"1", "2", "3", "4", "210", "66", "0"}, {1, 2, 3, 4}},
    // all zero
    {"$ADD0,0,0,0*00", {"0", "0", "0", "0", "0", "0", "0"}, {0, 0, 0, 0}},
};
// clang-format on

TEST_F(ReadingWindowTest, EachLineShowsItsLevelsColourAndBars)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    OpenWindow(board.DevicePath());
    // Until the first reading the colour texts keep their letters.
    EXPECT_EQ(Text(IDC_HUE), "H:000");
    EXPECT_EQ(Text(IDC_SATURATION), "S:000");
    EXPECT_EQ(Text(IDC_VALUE), "V:000");
    // Other code hears of each reading through the window's session, as shown.
    std::vector<ReadingRecord> records;
    dlg_.Session().AddReadingObserver([&](const ReadingRecord& r) { records.push_back(r); });
    Connect();

    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.line);
        Feed(board, c.line);
        const auto texts = Texts();
        for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], c.texts[i]) << "text " << i;
        EXPECT_EQ(Bars(), c.bars);
        ASSERT_FALSE(records.empty());
        const ReadingRecord& r = records.back();
        const std::array<std::string, 7> heard = {
            std::to_string(r.red),         std::to_string(r.green),
            std::to_string(r.blueGained),  std::to_string(r.clear),
            std::to_string(r.display.hue), std::to_string(r.display.saturation),
            std::to_string(r.display.value)};
        EXPECT_EQ(heard, texts);
        EXPECT_EQ(r.hsv.hue, dlg_.Colour().hue);
    }
    EXPECT_EQ(records.size(), std::size(kLines));
    Disconnect();
}

TEST_F(ReadingWindowTest, ShortLineChangesNothingButTheReceivedText)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    OpenWindow(board.DevicePath());
    Connect();
    Feed(board, "$ADD200,280,2D8,3FF*00");
    const auto texts = Texts();
    const auto bars = Bars();
    const double hue = dlg_.Colour().hue;
    const double saturation = dlg_.Colour().saturation;
    const double value = dlg_.Colour().value;
    int heard = 0;
    dlg_.Session().AddReadingObserver([&](const ReadingRecord&) { ++heard; });

    for (const char* line : {"$ADD10,20,30", "$ADD10", "$ADD", "$ADD10,20,zz,40*00"}) {
        SCOPED_TRACE(line);
        Feed(board, line);
        EXPECT_EQ(Texts(), texts);
        EXPECT_EQ(Bars(), bars);
        EXPECT_EQ(dlg_.Colour().hue, hue);
        EXPECT_EQ(dlg_.Colour().saturation, saturation);
        EXPECT_EQ(dlg_.Colour().value, value);
    }
    EXPECT_EQ(heard, 0) << "no record from a short line";
    Disconnect();
    // The marker stays where the last whole reading put it.
    EXPECT_TRUE(WaitUntil([&] { return DiffFromPicture(OnScreen().copy(ChartRect())).box == QRect(209, 67, 8, 8); }));
}

// A second reading moves the marker: the screen keeps no trace of the first,
// and nothing shows outside the chart.
TEST_F(ReadingWindowTest, SecondReadingLeavesExactlyOneMarker)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    OpenWindow(board.DevicePath());
    const QImage before = OnScreen();
    Connect();
    // hue 213, row 71; then hue 120, value 512/1023 (row 163)
    Feed(board, "$ADD200,280,2D8,3FF*00");
    ASSERT_TRUE(WaitUntil([&] { return DiffFromPicture(OnScreen().copy(ChartRect())).count == 20; }));
    Feed(board, "$ADD0,200,0,0*00");
    Disconnect();

    const QRect second(116, 159, 8, 8);
    ASSERT_TRUE(WaitUntil([&] { return DiffFromPicture(OnScreen().copy(ChartRect())).box == second; }));
    const QImage after = OnScreen();
    const ChartDiff diff = DiffFromPicture(after.copy(ChartRect()));
    EXPECT_EQ(diff.count, 20);
    EXPECT_EQ(diff.notWhite, 0);

    // Next to the chart nothing changed but the texts, bars and buttons that
    // the connection and the readings change.
    QRegion changing;
    for (int id : {IDC_LEVEL_RED, IDC_LEVEL_GREEN, IDC_LEVEL_BLUE, IDC_LEVEL_CLEAR, IDC_HUE, IDC_SATURATION,
                   IDC_VALUE, IDC_BAR_RED, IDC_BAR_GREEN, IDC_BAR_BLUE, IDC_BAR_CLEAR, IDC_RECEIVED, IDC_CONNECT,
                   IDC_DISCONNECT})
        changing += Widget(dlg_.GetDlgItem(id)->m_hWnd)->geometry();
    const QRect around = ChartRect().adjusted(-8, -8, 8, 8);
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            if (ChartRect().contains(x, y) || !after.rect().contains(x, y) || changing.contains(QPoint(x, y)))
                continue;
            ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
        }
}

// Which widgets of the window paint, and where: the window and every control.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* window)
    {
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    std::map<QWidget*, QRegion> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted[static_cast<QWidget*>(watched)] += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

class ReadingRepaintTest : public ReadingWindowTest {
protected:
    void SetUp() override
    {
        QApplication::setCursorFlashTime(0);  // no caret blinking in the edit box that has the focus
        ASSERT_TRUE(board_.ok());
        OpenWindow(board_.DevicePath());
        Connect();
        Feed(board_, "$ADD200,280,2D8,3FF*00");  // hue 213, row 71
        Settle();
    }
    void TearDown() override
    {
        QApplication::setCursorFlashTime(1000);
        ReadingWindowTest::TearDown();
    }
    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QWidget* Item(int id) const { return Widget(dlg_.GetDlgItem(id)->m_hWnd); }

    BoardEnd board_;
};

TEST_F(ReadingRepaintTest, ReadingWithTheSameValuesRepaintsOnlyTheReceivedText)
{
    PaintRecorder recorder(Widget(dlg_.m_hWnd));
    Feed(board_, "$ADD200,280,2D8,3FF*01");  // the same levels, another line
    Settle();
    ASSERT_EQ(recorder.painted.size(), 1u);
    EXPECT_EQ(recorder.painted.begin()->first, Item(IDC_RECEIVED));
}

// A new reading repaints its changed texts, each bar's strip between the old
// and the new end of its fill, and on the chart the marker's two boxes: no
// other part of the chart. Where a static lies under a group box, the window
// and the box repaint behind its text, the box only by laying its plain inside
// colour. The screen then holds what a paint of the whole window gives.
TEST_F(ReadingRepaintTest, NewReadingRepaintsTheChangedControlsAndTheMarkerBoxesOnly)
{
    PaintRecorder recorder(Widget(dlg_.m_hWnd));
    Feed(board_, "$ADD0,200,0,0*00");  // hue 120, row 163; every text and bar changes
    Settle();

    QRegion texts;
    std::set<QWidget*> expected{Widget(dlg_.m_hWnd)};
    for (int id : {IDC_RECEIVED, IDC_LEVEL_RED, IDC_LEVEL_GREEN, IDC_LEVEL_BLUE, IDC_LEVEL_CLEAR, IDC_HUE,
                   IDC_SATURATION, IDC_VALUE, IDC_BAR_RED, IDC_BAR_GREEN, IDC_BAR_BLUE, IDC_BAR_CLEAR}) {
        expected.insert(Item(id));
        if (dynamic_cast<ProgressBar*>(Item(id)) == nullptr) texts += Item(id)->geometry();
    }
    for (const auto& [widget, region] : recorder.painted) {
        if (expected.erase(widget) != 0) continue;
        auto* group = dynamic_cast<GroupBox*>(widget);
        ASSERT_NE(group, nullptr) << "painted: " << widget->metaObject()->className();
        EXPECT_TRUE(group->PlainInside().contains(region.boundingRect())) << "a group box drew more than its inside";
        EXPECT_TRUE((region.translated(group->pos()) - texts).isEmpty());
    }
    EXPECT_TRUE(expected.empty()) << expected.size() << " changed controls not repainted";

    const QRegion window = recorder.painted[Widget(dlg_.m_hWnd)];
    const QPoint chart = ChartRect().topLeft();
    EXPECT_EQ(window & ChartRect(),
              QRegion(QRect(209, 67, 8, 8).translated(chart)) + QRegion(QRect(116, 159, 8, 8).translated(chart)));
    EXPECT_TRUE((window - ChartRect() - texts).isEmpty());

    // Green from 640 to 512 of 1023: the strip between the two fill heights.
    auto* green = dynamic_cast<ProgressBar*>(Item(IDC_BAR_GREEN));
    ASSERT_NE(green, nullptr);
    const int inside = green->height() - 2;
    const int from = 512 * inside / 1023;
    const int to = 640 * inside / 1023;
    EXPECT_EQ(recorder.painted[green], QRegion(1, green->height() - 1 - to, green->width() - 2, to - from));

    // Where the reading painted only parts, the screen holds what a paint of
    // the whole window gives: the chart and the bars.
    const QImage whole = Rendered();
    QRegion parts(ChartRect());
    for (int id : {IDC_BAR_RED, IDC_BAR_GREEN, IDC_BAR_BLUE, IDC_BAR_CLEAR}) parts += Item(id)->geometry();
    const auto same = [&] {
        const QImage screen = OnScreen();
        if (screen.size() != whole.size()) return false;
        for (const QRect& r : parts)
            if (screen.copy(r) != whole.copy(r)) return false;
        return true;
    };
    EXPECT_TRUE(WaitUntil(same));
}

// With the simulated board: what the window shows is what the last polled// With the simulated board: what the window shows is what the last polled
// line says; it stays while disconnected and a reading after a reconnection
// overwrites it.
TEST_F(ReadingWindowTest, SimulatedBoardReadingsStayUntilTheNextConnection)
{
    sim::BoardOptions options;
    options.target = {0.25, 0.45, 0.5};  // a teal: mid-range levels, marker well inside
    options.ambient = 1.0;  // the levels do not depend on the LED
    options.noise = 3.0;    // so that no two lines in a row are the same
    options.seed = 7;
    sim::SimulatedBoard board(options);
    std::string error;
    ASSERT_TRUE(board.Open(&error)) << error;
    ASSERT_TRUE(board.Start());
    OpenWindow(board.DevicePath());

    // Each reading shown must agree with the line it came from.
    const auto checkReadings = [&](int count) {
        for (int seen = 0; seen < count; ++seen) {
            const std::string last = Received();
            ASSERT_TRUE(WaitUntil([&] { return Received() != last && Received().rfind("$ADD", 0) == 0; }));
            unsigned r = 0, g = 0, b = 0, c = 0;
            ASSERT_EQ(std::sscanf(Received().c_str(), "$ADD%x,%x,%x,%x", &r, &g, &b, &c), 4) << Received();
            EXPECT_EQ(Text(IDC_LEVEL_RED), std::to_string(r));
            EXPECT_EQ(Text(IDC_LEVEL_GREEN), std::to_string(g));
            EXPECT_EQ(Text(IDC_LEVEL_CLEAR), std::to_string(c));
            EXPECT_EQ(Bars()[0], static_cast<int>(r));
            EXPECT_EQ(Bars()[3], static_cast<int>(c));
            for (int id : {IDC_HUE, IDC_SATURATION, IDC_VALUE})
                EXPECT_EQ(Text(id).find_first_not_of("0123456789"), std::string::npos) << Text(id);
        }
    };
    Connect();
    checkReadings(3);

    // While connected the marker follows the readings.
    const auto markerBox = [&] {
        const int x = static_cast<int>(dlg_.Colour().hue);
        const int y = static_cast<int>((1.0 - dlg_.Colour().value) * dlg_.ChartRect().Height());
        return QRect(x - 4, y - 4, 8, 8) & QRect(0, 0, dlg_.ChartRect().Width(), dlg_.ChartRect().Height());
    };
    ASSERT_TRUE(WaitUntil([&] { return DiffFromPicture(OnScreen().copy(ChartRect())).box == markerBox(); }));
    EXPECT_TRUE(OnScreen().save(QStringLiteral(VELK_READING_PNG)));

    const auto texts = Texts();
    const auto bars = Bars();
    const std::string line = Received();
    const double hue = dlg_.Colour().hue;
    const double value = dlg_.Colour().value;
    Disconnect();
    QCoreApplication::processEvents();
    EXPECT_EQ(Texts(), texts);
    EXPECT_EQ(Bars(), bars);
    EXPECT_EQ(Received(), line);
    EXPECT_EQ(dlg_.Colour().hue, hue);
    EXPECT_EQ(dlg_.Colour().value, value);

    // The marker stays at the shown hue and value, once.
    EXPECT_EQ(std::to_string(static_cast<int>(hue)), texts[4]);
    EXPECT_TRUE(WaitUntil([&] { return DiffFromPicture(OnScreen().copy(ChartRect())).box == markerBox(); }));

    Connect();
    checkReadings(1);
    Disconnect();
}

}  // namespace
}  // namespace velk::test
