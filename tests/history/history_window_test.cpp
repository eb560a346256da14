// SPDX-License-Identifier: MIT
// The level history window through the running program: opened from the
// window menu by keys, fed by a board end with a step, a silence and a ramp;
// the picture on screen, the statistics, the reference, the files and the
// remembered place.
#include <QDateTime>

#include <cmath>
#include <map>

#include "history_fixture.h"
#include "res/resource.h"
#include "sensor/record_csv.h"
#include "ui/history_window.h"
#include "ui/tool_windows.h"

namespace velk::test {
namespace {

// Readings 1-12 red 100, 13-27 silent (1.5 s: a gap), from 28 on red 900;
// clear ramps with the reading's number, clear of red's levels; green and
// blue steady.
std::string StepGapRamp(unsigned n)
{
    if (n >= 13 && n <= 27) return "";
    return ReadingLine(n <= 12 ? 100 : 900, 300, 200, static_cast<int>(500 + 5 * n));
}

using HistoryWindow = ReadingsMenuTest;

CHistoryWindow* Shown(CSensorDlg& dlg)
{
    CHistoryWindow* hw = dlg.Tools().History();
    return hw != nullptr && hw->IsShown() ? hw : nullptr;
}

void KeyIn(const CDialog& window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* focus = Widget(window)->focusWidget();
    QTest::keyClick(focus != nullptr ? focus : Widget(window), key, mods);
}

QWidget* ChartView(const CHistoryWindow& hw) { return Widget(hw.GetDlgItem(IDC_HIST_CHART)->m_hWnd); }

// The statistics list's cell of a channel; column 0 is the channel's name.
std::string Stat(const CHistoryWindow& hw, HistoryChannel c, int column)
{
    return Cell(hw, IDC_HIST_STATS, static_cast<int>(Index(c)), column);
}

// A number as shown, whatever the process's locale; 0 for none.
double Number(const std::string& text) { return QString::fromStdString(text).toDouble(); }

// The chart's rectangles as the screen's.
QRect Q(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Ink of the chart's text: pixels in `box` darker than the grid.
int Ink(const QImage& image, const QRect& box)
{
    int n = 0;
    for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
        for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x)
            n += qGray(image.pixel(x, y)) < 160;
    return n;
}

// The time axis and the legend, on screen and in the saved picture: each label
// names the local time of its grid line and is drawn under it, each channel's
// swatch has its colour beside its name.
void ExpectAxisAndLegend(const HistoryChart& chart, const QImage& image)
{
    const std::int64_t grid = chart.View().spanMs / 6;
    ASSERT_GE(chart.TimeLabels().size(), 3u);
    const QRect axis = Q(chart.TimeAxis());
    EXPECT_GT(axis.top(), Q(chart.ColourPanel()).bottom());
    EXPECT_GT(Ink(image, QRect(0, axis.top(), HistoryChart::kLeftMargin - 2, axis.height())), 10) << "no caption";
    for (const auto& label : chart.TimeLabels()) {
        SCOPED_TRACE(label.text);
        EXPECT_EQ(label.ms % grid, 0);
        // On the grid line: the first column that starts at or after its time.
        EXPECT_GE(chart.TimeAt(label.x), label.ms);
        EXPECT_LT(chart.TimeAt(label.x) - static_cast<std::int64_t>(chart.MsPerPixel()), label.ms);
        EXPECT_EQ(image.pixel(label.x, Q(chart.ColourPanel()).center().y()), QColor(225, 225, 225).rgb())
            << "no grid line";
        EXPECT_EQ(label.text,
                  QDateTime::fromMSecsSinceEpoch(label.ms).toString(QStringLiteral("HH:mm:ss")).toStdString());
        EXPECT_TRUE(axis.contains(Q(label.box))) << "outside the strip under the lower panel";
        EXPECT_LE(std::abs(Q(label.box).center().x() - label.x), 1);
        EXPECT_GT(Ink(image, Q(label.box)), 15);
    }
    ASSERT_EQ(chart.Legend().size(), kHistoryChannelCount);
    for (std::size_t i = 0; i < kHistoryChannelCount; ++i) {
        const auto& entry = chart.Legend()[i];
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(entry.channel, kHistoryChannels[i]);
        EXPECT_EQ(image.pixel(Q(entry.swatch).center()), ChannelColour(entry.channel));
        EXPECT_LT(Q(entry.box).bottom(), chart.LevelPanel().top - 1);
        EXPECT_LT(Q(entry.box).right(), image.width());
        EXPECT_GT(Ink(image, Q(entry.box)), 5);
        if (i > 0) {
            EXPECT_GT(entry.swatch.left, Q(chart.Legend()[i - 1].box).right());
        }
    }
}

// A reference file with the fields given instead of those of a sound one
// ("" leaves the field out).
std::string ReferenceText(const std::map<std::string, std::string>& changed)
{
    std::map<std::string, std::string> fields{{"count", "5"},      {"red", "900"},       {"green", "300"},
                                              {"blue_gained", "220"}, {"clear", "700"}, {"hue", "350.5"},
                                              {"saturation", "66.7"}, {"value", "88"}};
    for (const auto& [key, value] : changed) fields[key] = value;
    std::string text = R"({"format": "velk-reference", "version": 1, "taken": "2026-12-12T15:39:17.250+09:00")";
    for (const auto& [key, value] : fields)
        if (!value.empty()) text += ", \"" + key + "\": " + value;
    return text + "}\n";
}

TEST_F(HistoryWindow, TheChartHasATimeAxisAndALegendAndImpossibleReferencesAreRefused)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    board.SetLines([](unsigned) { return ReadingLine(900, 300, 200, 700); });
    WriteFile("[Device]\nPort=COM3\n" + PortsSection({{3, board.DevicePath()}}));
    AnsweredFiles files;
    RunProgram([&](CSensorDlg& dlg) {
        QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
        ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        ChooseFromWindowMenu(dlg, Qt::Key_L);
        CHistoryWindow* hw = Shown(dlg);
        ASSERT_NE(hw, nullptr);
        ASSERT_NO_FATAL_FAILURE(Activate(*hw));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= 5; }, 5000));
        KeyIn(*hw, Qt::Key_P, Qt::AltModifier);  // held still, so that screen and picture agree
        ASSERT_TRUE(QTest::qWaitFor([&] { return Checked(*hw, IDC_HIST_PAUSE); }, 2000));
        const HistoryChart& chart = hw->Chart();

        {
            SCOPED_TRACE("on screen");
            ExpectAxisAndLegend(chart, Grab(*hw, IDC_HIST_CHART));
        }
        const std::filesystem::path png = Output("history.png");
        files.Next(png.string());
        KeyIn(*hw, Qt::Key_G, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return files.Asked().size() == 1; }, 2000));
        {
            SCOPED_TRACE("saved");
            ExpectAxisAndLegend(chart, QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32));
        }

        // A reference read from a file: the window keeps its width, and its
        // text stays inside it.
        const int width = Widget(*hw)->width();
        const std::filesystem::path sound = Output("sound.json");
        std::ofstream(sound) << ReferenceText({});
        files.Next(sound.string());
        KeyIn(*hw, Qt::Key_O, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hw->CurrentReference().has_value(); }, 2000));
        EXPECT_EQ(hw->CurrentReference()->count, 5);
        QTest::qWait(50);
        EXPECT_EQ(Widget(*hw)->width(), width);
        EXPECT_LE(Widget(*hw)->minimumWidth(), width);
        EXPECT_NE(hw->GetDlgItemText(IDC_HIST_REF_TEXT).find("5 個の平均"), std::string::npos)
            << hw->GetDlgItemText(IDC_HIST_REF_TEXT);
        EXPECT_LT(Item(*hw, IDC_HIST_REF_TEXT)->geometry().right(), width);

        // Files whose values no reading could give: a box names the file and
        // the field, and the reference stays.
        struct Hostile {
            std::map<std::string, std::string> fields;
            const char* named;
        };
        const Hostile hostile[] = {
            {{{"count", "-3"}, {"hue", "1e308"}}, "\"hue\""},
            {{{"count", "-3"}}, "\"count\""},
            {{{"count", "0"}}, "\"count\""},
            {{{"count", "2.5"}}, "\"count\""},
            {{{"count", ""}}, "\"count\""},
            {{{"hue", "360.5"}}, "\"hue\""},
            {{{"hue", "-0.5"}}, "\"hue\""},
            {{{"saturation", "100.01"}}, "\"saturation\""},
            {{{"value", "-1"}}, "\"value\""},
            {{{"red", "1024"}}, "\"red\""},
            {{{"blue_gained", "-1"}}, "\"blue_gained\""},
            {{{"clear", "\"700\""}}, "\"clear\""},
            {{{"green", ""}}, "\"green\""},
        };
        int n = 0;
        for (const Hostile& h : hostile) {
            SCOPED_TRACE(ReferenceText(h.fields));
            const std::filesystem::path file = Output("hostile-" + std::to_string(++n) + ".json");
            std::ofstream(file) << ReferenceText(h.fields);
            boxes_.clear();
            files.Next(file.string());
            KeyIn(*hw, Qt::Key_O, Qt::AltModifier);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 2000));
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_NE(boxes_[0].text.find(file.string()), std::string::npos) << boxes_[0].text;
            EXPECT_NE(boxes_[0].text.find(h.named), std::string::npos) << boxes_[0].text;
            ASSERT_TRUE(hw->CurrentReference().has_value());
            EXPECT_EQ(hw->CurrentReference()->count, 5);
            EXPECT_EQ(hw->CurrentReference()->mean[Index(HistoryChannel::Hue)], 350.5);
        }
        boxes_.clear();
        KeyIn(*hw, Qt::Key_Escape);
        EXPECT_FALSE(hw->IsWindowVisible());
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
    EXPECT_TRUE(boxes_.empty()) << boxes_;
}

TEST_F(HistoryWindow, ShowsTheStepGapAndRampWithTheirStatisticsReferenceAndFiles)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    board.SetLines(StepGapRamp);
    WriteFile("[Device]\nPort=COM3\n" + PortsSection({{3, board.DevicePath()}}));
    AnsweredFiles files;
    RunProgram([&](CSensorDlg& dlg) {
        QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
        ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        ChooseFromWindowMenu(dlg, Qt::Key_L);
        CHistoryWindow* hw = Shown(dlg);
        ASSERT_NE(hw, nullptr);
        ASSERT_TRUE(hw->IsWindowVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= 30; }, 8000));
        ASSERT_NO_FATAL_FAILURE(Activate(*hw));
        // The span by keys: 2 min to 30 s.
        KeyIn(*hw, Qt::Key_W, Qt::AltModifier);
        KeyIn(*hw, Qt::Key_Up);
        ASSERT_LT(hw->Chart().MsPerPixel(), 60.0);

        // Pause by its mnemonic: the picture holds still while readings are kept.
        KeyIn(*hw, Qt::Key_P, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Checked(*hw, IDC_HIST_PAUSE); }, 2000));
        const std::size_t kept = dlg.History().size();
        const Bitmap frozen = hw->Chart().Image().ToBitmap();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= kept + 2; }, 3000));
        EXPECT_TRUE(hw->Chart().Image().ToBitmap() == frozen);

        // On screen: every reading of the span at its time and level.
        const QImage screen = Grab(*hw, IDC_HIST_CHART);
        const HistoryChart& chart = hw->Chart();
        std::size_t gapAt = 0;
        int checked = 0;
        for (std::size_t i = 0; i < kept; ++i) {
            const HistoryEntry& e = dlg.History()[i];
            if (e.gapBefore && i > 0) gapAt = i;
            if (e.atMs > chart.EndMs()) break;
            const int x = chart.XAt(e.atMs);
            const int red = chart.YAt(HistoryChannel::Red, e.record.red);
            const int clear = chart.YAt(HistoryChannel::Clear, e.record.clear);
            EXPECT_EQ(screen.pixel(x, red), ChannelColour(HistoryChannel::Red)) << i;
            EXPECT_EQ(screen.pixel(x, clear), ChannelColour(HistoryChannel::Clear)) << i;
            ++checked;
        }
        EXPECT_GE(checked, 25);
        ASSERT_GT(gapAt, 0u) << "no gap kept";
        EXPECT_EQ(dlg.History()[gapAt].record.red, 900);
        EXPECT_EQ(dlg.History()[gapAt - 1].record.red, 100);
        // Nothing drawn across the silence.
        const int gapFrom = chart.XAt(dlg.History()[gapAt - 1].atMs) + 1;
        const int gapTo = chart.XAt(dlg.History()[gapAt].atMs) - 1;
        ASSERT_GT(gapTo - gapFrom, 10);
        for (int x = gapFrom; x <= gapTo; ++x)
            for (int y = chart.LevelPanel().top; y < chart.LevelPanel().bottom; ++y)
                ASSERT_NE(screen.pixel(x, y), ChannelColour(HistoryChannel::Red)) << x << "," << y;

        // Statistics of the visible span, against the readings' own numbers.
        hw->Refresh();
        auto [first, last] = hw->StatisticsRange();
        ASSERT_GE(last - first, 25u);
        double sum = 0, squares = 0;
        for (std::size_t i = first; i < last; ++i) sum += dlg.History()[i].record.clear;
        const double mean = sum / static_cast<double>(last - first);
        for (std::size_t i = first; i < last; ++i) squares += std::pow(dlg.History()[i].record.clear - mean, 2);
        const SeriesStatistics& clearStats = hw->Statistics()[Index(HistoryChannel::Clear)];
        EXPECT_NEAR(clearStats.mean, mean, 1e-9);
        EXPECT_NEAR(clearStats.standardDeviation, std::sqrt(squares / static_cast<double>(last - first - 1)), 1e-9);
        // Shown to two decimals.
        EXPECT_NEAR(Number(Stat(*hw, HistoryChannel::Clear, 1)), mean, 0.0051);

        // A span dragged with the mouse over the readings after the gap.
        const int from = chart.XAt(dlg.History()[gapAt].atMs);
        const int to = chart.XAt(dlg.History()[kept - 1].atMs);
        const int y = Q(chart.LevelPanel()).center().y();
        QTest::mousePress(ChartView(*hw), Qt::LeftButton, {}, QPoint(from, y));
        QTest::mouseMove(ChartView(*hw), QPoint((from + to) / 2, y));
        QTest::mouseMove(ChartView(*hw), QPoint(to, y));
        QTest::mouseRelease(ChartView(*hw), Qt::LeftButton, {}, QPoint(to, y));
        ASSERT_TRUE(hw->Selection().has_value());
        const SeriesStatistics& red = hw->Statistics()[Index(HistoryChannel::Red)];
        EXPECT_EQ(red.mean, 900.0);
        EXPECT_EQ(red.standardDeviation, 0.0);
        EXPECT_EQ(red.count, hw->StatisticsRange().second - hw->StatisticsRange().first);
        EXPECT_GE(red.count, kept - gapAt - 1);
        // The cursor's text: the time and every value of the reading under it.
        EXPECT_NE(hw->CursorText().find("R 900"), std::string::npos) << hw->CursorText();
        EXPECT_NE(hw->CursorText().find("C "), std::string::npos);
        EXPECT_EQ(hw->GetDlgItemText(IDC_HIST_CURSOR), hw->CursorText());
        EXPECT_EQ(ChartView(*hw)->accessibleDescription().toStdString(), hw->CursorText());

        // Export of the visible span, read back with the CSV reader.
        const std::filesystem::path csv = Output("span.csv");
        files.Next(csv.string());
        KeyIn(*hw, Qt::Key_E, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return files.Asked().size() == 1; }, 2000));
        const auto lines = FileLines(csv);
        const auto span = dlg.History().Between(chart.TimeAt(chart.LevelPanel().left), chart.EndMs());
        ASSERT_EQ(lines.size(), span.second - span.first + 1);
        EXPECT_EQ(lines[0], CsvHeader());
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto r = ParseCsvRecord(lines[i]);
            ASSERT_TRUE(r.has_value()) << lines[i];
            const ReadingRecord& kept_ = dlg.History()[span.first + i - 1].record;
            EXPECT_EQ(r->red, kept_.red);
            EXPECT_EQ(r->clear, kept_.clear);
            EXPECT_EQ(r->hsv.value, kept_.hsv.value);
            EXPECT_EQ(MillisecondsSinceEpoch(r->time), MillisecondsSinceEpoch(kept_.time));
        }

        // A reference of 5 readings, by keys; the ratios follow live.
        KeyIn(*hw, Qt::Key_P, Qt::AltModifier);  // go on
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Checked(*hw, IDC_HIST_PAUSE); }, 2000));
        KeyIn(*hw, Qt::Key_N, Qt::AltModifier);
        QWidget* count = Item(*hw, IDC_HIST_REF_COUNT);
        ASSERT_EQ(hw->GetDlgItemText(IDC_HIST_REF_COUNT), "20");
        ASSERT_EQ(Widget(*hw)->focusWidget(), count);
        QTest::keyClick(count, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(count, "5");
        EXPECT_EQ(hw->GetDlgItemText(IDC_HIST_REF_COUNT), "5");
        KeyIn(*hw, Qt::Key_T, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hw->CurrentReference().has_value(); }, 3000));
        const Reference ref = *hw->CurrentReference();
        EXPECT_EQ(ref.count, 5);
        EXPECT_EQ(ref.mean[Index(HistoryChannel::Red)], 900.0);
        const double clearNow = dlg.History().back().record.clear;
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().back().record.clear > clearNow; }, 3000));
        const ReadingRecord latest = dlg.History().back().record;
        EXPECT_EQ(Stat(*hw, HistoryChannel::Red, 6), "100.0 %");
        EXPECT_EQ(Stat(*hw, HistoryChannel::Clear, 6),
                  QString::number(latest.clear / ref.mean[Index(HistoryChannel::Clear)] * 100.0, 'f', 1).toStdString() +
                      " %");

        // The reference saved and read back.
        const std::filesystem::path json = Output("reference.json");
        files.Next(json.string());
        KeyIn(*hw, Qt::Key_S, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return files.Asked().size() == 2; }, 2000));
        files.Next(json.string());
        KeyIn(*hw, Qt::Key_O, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return files.Asked().size() == 3; }, 2000));
        EXPECT_FALSE(files.Asked()[2].save);
        ASSERT_TRUE(hw->CurrentReference().has_value());
        EXPECT_EQ(hw->CurrentReference()->mean, ref.mean);

        // The picture as PNG, as drawn.
        const std::filesystem::path png = Output("history.png");
        files.Next(png.string());
        KeyIn(*hw, Qt::Key_G, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return files.Asked().size() == 4; }, 2000));
        EXPECT_EQ(QImage(QString::fromStdString(png.string())).size(),
                  QSize(hw->Chart().Image().Width(), hw->Chart().Image().Height()));

        // Esc closes it; the main window reads on.
        Widget(*hw)->resize(980, 760);
        KeyIn(*hw, Qt::Key_Escape);
        EXPECT_FALSE(hw->IsWindowVisible());
        const std::size_t now = dlg.History().size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= now + 2; }, 3000));
        EXPECT_TRUE(dlg.Session().IsOpen());
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
    EXPECT_TRUE(boxes_.empty()) << boxes_;
    const auto place = ParsePlacement(Profile(ProfileFile()).GetString("History", "Window", ""));
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->Width(), 980);
    EXPECT_EQ(place->Height(), 760);
    EXPECT_EQ(Profile(ProfileFile()).GetString("Device", "Port"), "COM3");  // the other entry kept
}

// Reds either side of hue 0 (0.75°, 359.25°, 1.5°, 358.65°): the hue's row
// shows a mean next to 0, a spread of about a degree and the arc from 358.65°
// over 0° to 1.5°, as for samples taken at -1.35° up to 1.5°.
TEST_F(HistoryWindow, StatisticsOfHuesEitherSideOfZeroAreThoseOfAnAngle)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    board.SetLines([](unsigned n) {
        static const int levels[4][3] = {{900, 110, 91}, {900, 100, 100}, {900, 120, 91}, {900, 100, 108}};
        const int* l = levels[n % 4];
        return ReadingLine(l[0], l[1], l[2], 1000);
    });
    WriteFile("[Device]\nPort=COM3\n" + PortsSection({{3, board.DevicePath()}}));
    RunProgram([&](CSensorDlg& dlg) {
        QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
        ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        ChooseFromWindowMenu(dlg, Qt::Key_L);
        CHistoryWindow* hw = Shown(dlg);
        ASSERT_NE(hw, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= 12; }, 8000));
        hw->Refresh();
        const auto [first, last] = hw->StatisticsRange();
        ASSERT_GE(last - first, 12u);
        // The same hues as signed angles, where ordinary statistics hold.
        std::vector<double> signedHues;
        for (std::size_t i = first; i < last; ++i) {
            const double h = dlg.History()[i].record.hsv.hue;
            signedHues.push_back(h > 180 ? h - 360 : h);
        }
        double sum = 0, squares = 0;
        for (double h : signedHues) sum += h;
        const double mean = sum / static_cast<double>(signedHues.size());
        for (double h : signedHues) squares += (h - mean) * (h - mean);
        const double deviation = std::sqrt(squares / static_cast<double>(signedHues.size()));

        auto shown = [&](int column) { return Number(Stat(*hw, HistoryChannel::Hue, column)); };
        const double shownMean = shown(1);
        EXPECT_NEAR(shownMean > 180 ? shownMean - 360 : shownMean, mean, 0.01) << shownMean;
        EXPECT_NEAR(shown(2), deviation, 0.01 + 0.01 * deviation);
        EXPECT_LT(shown(2), 1.5);
        EXPECT_EQ(Stat(*hw, HistoryChannel::Hue, 3), "358.65");
        EXPECT_EQ(Stat(*hw, HistoryChannel::Hue, 4), "1.50");
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
    EXPECT_TRUE(boxes_.empty()) << boxes_;
}

TEST_F(HistoryWindow, ReadingsFarBeyondTheRingKeepMemoryFlatAndDrawOnlyTheNewColumns)
{
    RunProgram([&](CSensorDlg& dlg) {
        ChooseFromWindowMenu(dlg, Qt::Key_L);
        CHistoryWindow* hw = Shown(dlg);
        ASSERT_NE(hw, nullptr);
        std::int64_t now = 1'800'000'000'000;
        hw->SetClock([&] { return now; });
        const std::size_t capacity = dlg.History().capacity();
        const HistoryEntry* storage = nullptr;  // where the first reading lands
        hw->Refresh();
        const int wholes = hw->Chart().WholeDrawings();
        // 20 readings a second of synthetic time, twice round the ring,
        // through the main window's own path for each reading.
        for (int i = 0; i < 150'000; ++i) {
            now += 50;
            const ReadingRecord r = MakeReadingRecord(
                Levels{i % 1024, 512, 300, 700}, std::chrono::system_clock::time_point(std::chrono::milliseconds(now)));
            dlg.OnReadingKept(r);
            if (i == 0) storage = &dlg.History()[0];
        }
        EXPECT_EQ(dlg.History().capacity(), capacity);
        EXPECT_EQ(dlg.History().size(), capacity);
        EXPECT_GE(&dlg.History()[0], storage);
        EXPECT_LT(&dlg.History()[0], storage + capacity);
        EXPECT_EQ(hw->Chart().WholeDrawings(), wholes);  // every reading drew only its columns
        EXPECT_EQ(hw->Chart().XAt(now), hw->Chart().LevelPanel().right - 1);  // drawn up to the last
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
}

}  // namespace
}  // namespace velk::test
