// SPDX-License-Identifier: MIT
// Recording, copying and the chart picture from the window menu, through the
// running program against a board end of the test's own.
#include <QClipboard>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "history_fixture.h"
#include "res/resource.h"
#include "sensor/record_csv.h"
#include "tests/support/test_root.h"
#include "ui/chart_marker.h"
#include "platform/qt/handles.h"

namespace velk::test {
namespace {

// A different reading every period, the same for every board end.
std::string Varying(unsigned n)
{
    // Each field is a linear function of the period index n, so successive periods give different
    // readings; for example, n = 2 gives 114, 878, 326 and 74. The last field wraps modulo 1024,
    // so n = 28 gives 1036 % 1024 = 12.
    return ReadingLine(static_cast<int>(100 + 7 * n), static_cast<int>(900 - 11 * n), static_cast<int>(300 + 13 * n),
                       static_cast<int>(n * 37 % 1024));
}

// A CSV record line without its time field.
std::string WithoutTime(const std::string& line)
{
    const auto fields = SplitCsvLine(line);
    // An unparseable or empty line becomes a marker that still contains the raw text, so a failed
    // comparison shows the input rather than an empty string.
    if (!fields || fields->empty()) return "<not CSV: " + line + ">";
    std::string rest;
    // Field 0, the time, is dropped because the two recordings are taken at different moments. The
    // rest is joined with a trailing comma, so "t,1,2" becomes "1,2,".
    for (std::size_t i = 1; i < fields->size(); ++i) rest += (*fields)[i] + ",";
    return rest;
}

// Runs the tool at VELK_CLI_PATH through popen and returns each output line, newline included, as
// a row. It returns no rows if the process cannot be started, and the exit status must be 0. A
// line longer than 1023 characters would be split across rows by fgets.
std::vector<std::string> VelkCliRows(const std::string& device, int count)
{
    const std::string command = std::string(VELK_CLI_PATH) + " stream --port " + device + " --count " +
                                std::to_string(count) + " --format csv";
    std::vector<std::string> rows;
    std::FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return rows;
    char line[1024];
    while (std::fgets(line, sizeof line, out) != nullptr) rows.emplace_back(line);
    EXPECT_EQ(::pclose(out), 0) << command;
    return rows;
}

using Recording = ReadingsMenuTest;

TEST_F(Recording, ThroughTheMenuGivesTheRowsVelkCliGivesForTheSameReadings)
{
    constexpr int kRows = 6;
    // A separate board end for the tool, fed the same Varying sequence as the window's board, so
    // both sides see the same readings.
    BoardEnd cliBoard;
    ASSERT_TRUE(cliBoard.ok());
    cliBoard.SetLines(Varying);
    const std::vector<std::string> cli = VelkCliRows(cliBoard.DevicePath(), kRows);
    // One header line plus kRows records.
    ASSERT_EQ(cli.size(), kRows + 1u);

    BoardEnd board;
    ASSERT_TRUE(board.ok());
    board.SetLines(Varying);
    // The settings map COM3 to this board's device, so connecting opens it.
    WriteFile("[Device]\nPort=COM3\n" + PortsSection({{3, board.DevicePath()}}));
    AnsweredFiles files;
    const std::filesystem::path csv = Output("recorded.csv");
    // Queues the path that the next file dialog answers with.
    files.Next(csv.string());
    RunProgram([&](CSensorDlg& dlg) {
        // After Close, About and the port map, a line, then the readings' entries.
        std::vector<std::string> texts = MenuTexts(Menu(dlg.GetSystemMenu(FALSE)->m_hMenu));
        // The empty entry is the separator. Everything before it is erased, so the expected list
        // starts with that "" entry.
        const auto line = std::find(texts.begin(), texts.end(), std::string());
        ASSERT_NE(line, texts.end());
        texts.erase(texts.begin(), line);
        EXPECT_EQ(texts, (std::vector<std::string>{"", "記録開始(&R)...", "記録停止(&S)", "測定値をｺﾋﾟｰ(&Y)",
                                                   "ﾁｬｰﾄを保存(&H)...", "ﾚﾍﾞﾙ履歴(&L)...", "測色(&M)...",
                                                   "校正(&K)..."}));
        QAction* start = MenuEntry(dlg, "記録開始(&R)...");
        ASSERT_NE(start, nullptr);
        ChooseFromWindowMenu(dlg, Qt::Key_R);
        ASSERT_EQ(files.Asked().size(), 1u);
        // Recording appends to an existing file, so the dialog must not ask to overwrite it.
        EXPECT_FALSE(files.Asked()[0].confirmOverwrite);  // appended to
        EXPECT_TRUE(start->isChecked());
        // Recording is started before connecting, so rows appear only once readings arrive.
        QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
        ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        ASSERT_TRUE(QTest::qWaitFor([&] { return FileLines(csv).size() >= kRows + 1u; }, 5000));
        ChooseFromWindowMenu(dlg, Qt::Key_S);
        EXPECT_FALSE(start->isChecked());
        // After the stop, two more readings must reach the history while the file keeps its line
        // count.
        const std::size_t stopped = FileLines(csv).size();
        const std::size_t kept = dlg.History().size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= kept + 2; }, 3000));
        EXPECT_EQ(FileLines(csv).size(), stopped);  // nothing after the stop
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
    const std::vector<std::string> window = FileLines(csv);
    ASSERT_GE(window.size(), kRows + 1u);
    EXPECT_EQ(window[0], cli[0]);  // the header
    EXPECT_EQ(window[0], CsvHeader());
    for (int i = 1; i <= kRows; ++i) {
        SCOPED_TRACE(i);
        // Rows are compared without their time field, and each recorded row must also parse as a
        // record.
        EXPECT_EQ(WithoutTime(window[i]), WithoutTime(cli[i]));
        EXPECT_TRUE(ParseCsvRecord(window[i]).has_value());
    }
    // No message box may appear during the whole run.
    EXPECT_TRUE(boxes_.empty()) << boxes_;
}

TEST_F(Recording, AFailedWriteStopsWithABoxNamingTheFileAndTheReason)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    board.SetLine(ReadingLine(512, 640, 728, 1023));
    WriteFile("[Device]\nPort=COM3\n" + PortsSection({{3, board.DevicePath()}}));
    AnsweredFiles files;
    // Opening /dev/full succeeds but every write fails with ENOSPC, so the box must quote that
    // reason.
    files.Next("/dev/full");
    RunProgram([&](CSensorDlg& dlg) {
        QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
        ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        ChooseFromWindowMenu(dlg, Qt::Key_R);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 3000));
        EXPECT_FALSE(MenuEntry(dlg, "記録開始(&R)...")->isChecked());
        EXPECT_FALSE(dlg.IsRecording());
        // Readings go on, and no second box comes.
        const std::size_t kept = dlg.History().size();
        // Three further readings show that reading continues after the failure. The count check
        // below proves no second box came.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= kept + 3; }, 3000));
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
    ASSERT_EQ(boxes_.size(), 1u) << boxes_;
    EXPECT_NE(boxes_[0].text.find("/dev/full"), std::string::npos) << boxes_;
    EXPECT_NE(boxes_[0].text.find("No space left on device"), std::string::npos) << boxes_;
}

// A file with other columns (here a calibrated recording's) is not appended
// to: one file, one shape of line.
TEST_F(Recording, AFileOfOtherColumnsIsLeftAsItIsWithABox)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    board.SetLine(ReadingLine(512, 640, 728, 1023));
    WriteFile("[Device]\nPort=COM3\n" + PortsSection({{3, board.DevicePath()}}));
    const std::string path = (TestRoot() / "other-columns.csv").string();
    // The file holds a header with other columns and one row. Recording must leave these bytes
    // unchanged, which is checked after the run.
    const std::string before = CsvHeader(true) + "2026-12-12T10:00:00.000+00:00,1,2,3,3,4,0,0,0,0,0,0,,,,,,,,,,,false\n";
    {
        // Binary mode with truncation, so the file holds exactly `before`, with no newline
        // translation.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << before;
    }
    AnsweredFiles files;
    files.Next(path);
    RunProgram([&](CSensorDlg& dlg) {
        QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
        ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        ChooseFromWindowMenu(dlg, Qt::Key_R);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 3000));
        EXPECT_FALSE(dlg.IsRecording());
        EXPECT_FALSE(MenuEntry(dlg, "記録開始(&R)...")->isChecked());
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
    ASSERT_EQ(boxes_.size(), 1u) << boxes_;
    // The whole text is checked, so the path must be quoted verbatim in the message.
    EXPECT_EQ(boxes_[0].text, "ﾌｧｲﾙ " + path + " には別の列の記録があります。追記しません。");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

TEST_F(Recording, CopyGivesTheLastReadingAsCsvAndTheChartIsSavedAsShown)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    board.SetLine(ReadingLine(512, 640, 728, 1023));
    WriteFile("[Device]\nPort=COM3\n" + PortsSection({{3, board.DevicePath()}}));
    AnsweredFiles files;
    const std::filesystem::path png = Output("chart.png");
    files.Next(png.string());
    RunProgram([&](CSensorDlg& dlg) {
        // Copying before any reading gives one box. It is cleared so the final check covers only
        // what follows.
        ChooseFromWindowMenu(dlg, Qt::Key_Y);  // nothing read yet
        ASSERT_EQ(boxes_.size(), 1u);
        boxes_.clear();
        QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
        ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        // Waits for two history entries, so a last reading exists to copy.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= 2; }, 3000));
        ChooseFromWindowMenu(dlg, Qt::Key_Y);
        const std::string text = QApplication::clipboard()->text().toStdString();
        const std::string header = CsvHeader();
        // The clipboard holds the header followed by one record. The record is parsed from the
        // text after the header's length.
        ASSERT_EQ(text.substr(0, header.size()), header);
        const auto record = ParseCsvRecord(text.substr(header.size()));
        ASSERT_TRUE(record.has_value()) << text;
        // The board sends the same fixed line every period, so the copied record must carry the
        // raw red value and the gained and display values derived from it.
        EXPECT_EQ(record->red, 512);
        EXPECT_EQ(record->blueGained, 800);
        EXPECT_EQ(record->display.hue, 213);

        ChooseFromWindowMenu(dlg, Qt::Key_H);
        Bitmap shown;
        // Builds the expected picture by composing the chart bitmap with the window's current hue
        // and value.
        ComposeChart(*LoadBitmap(IDB_CHART), dlg.Colour().hue, dlg.Colour().value, shown);
        const QImage saved(QString::fromStdString(png.string()));
        ASSERT_FALSE(saved.isNull());
        // Compared after conversion to RGB32, so the saved file's pixel format does not matter.
        // Differing from the bare chart shows that the marker was drawn.
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), ImageOf(shown));
        EXPECT_NE(saved.convertToFormat(QImage::Format_RGB32), ImageOf(*LoadBitmap(IDB_CHART)));
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
    EXPECT_TRUE(boxes_.empty()) << boxes_;
}

}  // namespace
}  // namespace velk::test
