// SPDX-License-Identifier: MIT
// The colorimetry window through the running program: opened from the window
// menu by keys, a calibration loaded through its file dialog, readings from
// the simulated board showing a target of known XYZ; the values shown against
// the library's for the same reading, the diagram's pixels, the reference
// sample's difference, the reason when INT changes, and the recording and
// the copy with their calibrated fields.
#include <QClipboard>

#include <cmath>

#include "colour/cie1931.h"
#include "history_fixture.h"
#include "res/resource.h"
#include "sensor/calibration_file.h"
#include "sensor/record_csv.h"
#include "simulator/simulated_board.h"
#include "ui/colour_window.h"
#include "ui/history_window.h"
#include "ui/tool_windows.h"

namespace velk::test {
namespace {

using ColourWindow = ReadingsMenuTest;

// A standard colour chart's patches (CIELAB under D65) as references.
constexpr Lab kPatches[] = {
    {37.773, 12.591, 13.738},  {50.222, -2.301, -21.549}, {43.041, -14.944, 22.051}, {70.914, -33.081, 0.268},
    {62.036, 33.608, 56.361},  {40.661, 16.044, -45.140}, {29.574, 20.597, -49.210}, {55.233, -41.209, 31.934},
    {41.468, 52.750, 26.869},  {81.222, -0.439, 80.266},  {96.530, -0.534, 1.182},   {66.776, -0.684, -0.488},
};
// The target under the sensor: "orange yellow".
constexpr Lab kTarget{71.386, 15.890, 67.708};

void KeyIn(const CDialog& window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Activate(window);
    QWidget* focus = Widget(window)->focusWidget();
    QTest::keyClick(focus != nullptr ? focus : Widget(window), key, mods);
}

// A value as the window's list shows it beside its row's name, and as it
// tells it.
std::string Value(const CColourWindow& cw, ColourRow row)
{
    const std::string shown = Cell(cw, IDC_COLOUR_VALUES, static_cast<int>(row), 1);
    EXPECT_EQ(cw.ValueText(row), shown);
    return shown;
}

// The status line as shown, and as the window tells it.
std::string Status(const CColourWindow& cw)
{
    const std::string shown = cw.GetDlgItemText(IDC_COLOUR_STATUS);
    EXPECT_EQ(cw.StatusText(), shown);
    return shown;
}

// What the simulated sensor reads of a colour under the board's light and
// registers: its response, scaled as the board scales its target's.
RawLevels Seen(const Xyz& xyz, const RawLevels& scale)
{
    RawLevels levels{};
    for (std::size_t c = 0; c < 4; ++c) {
        const auto& m = sim::kXyzResponse[c];
        levels[c] = scale[c] * ((m[0] * xyz.X + m[1] * xyz.Y + m[2] * xyz.Z) / 100.0 + (c == 3 ? sim::kClearOwnShare : 0.0));
    }
    return levels;
}

// A calibration fitted from the chart's patches as this board would read
// them, under these conditions.
Calibration ChartCalibration(const MeasuringConditions& conditions, const sim::SimulatedBoard& board)
{
    const RawLevels model = board.ModelLevels();
    const RawLevels unit = Seen(FromLab(kTarget), {1, 1, 1, 1});
    const RawLevels scale{model[0] / unit[0], model[1] / unit[1], model[2] / unit[2], model[3] / unit[3]};
    Calibration cal;
    int n = 0;
    for (const Lab& lab : kPatches) {
        CalibrationReference ref;
        ref.name = "patch " + std::to_string(++n);
        ref.known = FromLab(lab);
        ref.mean = Seen(ref.known, scale);
        ref.samples = 10;
        std::string reason;
        EXPECT_TRUE(AddReference(cal, ref, conditions, &reason)) << reason;
    }
    EXPECT_TRUE(Fit(cal).ok);
    return cal;
}

std::string Shown(double v, int decimals) { return QString::number(v, 'f', decimals).toStdString(); }

// Pixels of one colour in a box around a point.
int Count(const QImage& image, QPointF at, int radius, QRgb colour)
{
    int n = 0;
    const QPoint c = at.toPoint();
    for (int y = c.y() - radius; y <= c.y() + radius; ++y)
        for (int x = c.x() - radius; x <= c.x() + radius; ++x)
            n += image.rect().contains(x, y) && image.pixel(x, y) == colour;
    return n;
}

TEST_F(ColourWindow, ShowsCalibratedValuesTheDiagramTheReferenceDifferenceAndWhyAReadingIsNot)
{
    sim::BoardOptions options;
    options.targetXyz = std::array<double, 3>{FromLab(kTarget).X, FromLab(kTarget).Y, FromLab(kTarget).Z};
    options.seed = 7;
    sim::SimulatedBoard board(options);
    std::string error;
    ASSERT_TRUE(board.Open(&error)) << error;
    ASSERT_TRUE(board.Start());
    WriteFile("[Device]\nPort=COM3\n" + PortsSection({{3, board.DevicePath()}}));
    AnsweredFiles files;
    RunProgram([&](CSensorDlg& dlg) {
        QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
        ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        // What the session knows of the settings: the LED level on connecting,
        // the offset mode and CAP and INT as the operator sets them; the LED
        // at full level, so that the noise is small against the levels.
        Item(dlg, IDC_LED_SLIDER)->setFocus();
        QTest::keyClick(Item(dlg, IDC_LED_SLIDER), Qt::Key_End);
        QTest::mouseClick(Item(dlg, IDC_OFFSET_MODE), Qt::LeftButton);
        QTest::mouseClick(Item(dlg, IDC_OFFSET_MODE), Qt::LeftButton);
        QTest::mouseClick(Item(dlg, IDC_SET_PARAMETERS), Qt::LeftButton);
        const auto conditions = dlg.Session().Conditions().Complete();
        ASSERT_TRUE(conditions);
        EXPECT_EQ(conditions->ledLevel, 255);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto frames = board.Frames();
            return !frames.empty() && frames.back().rfind("$ACW", 0) == 0;
        }, 2000));
        QTest::qWait(50);  // the board has taken the settings
        const Calibration cal = ChartCalibration(*conditions, board);
        const std::filesystem::path calFile = Output("chart.json");
        std::string reason;
        ASSERT_TRUE(SaveCalibration(cal, calFile, &reason)) << reason;

        ChooseFromWindowMenu(dlg, Qt::Key_M);
        CColourWindow* cw = dlg.Tools().Colour();
        ASSERT_NE(cw, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == Widget(*cw); }, 2000));
        EXPECT_FALSE(cw->HasCalibration());

        // A file that is no calibration, and one not fitted: a box names the
        // file and the reason, and nothing is loaded.
        struct Refused {
            const char* file;
            std::string text;
            const char* reason;
        };
        Calibration unfitted = cal;
        unfitted.fit.reset();
        const Refused refused[] = {{"bad.json", "{\"version\": 1}", ""},
                                   {"unfitted.json", CalibrationJson(unfitted), "計算されていません"}};
        for (const Refused& r : refused) {
            SCOPED_TRACE(r.file);
            std::ofstream(Output(r.file)) << r.text;
            boxes_.clear();
            files.Next(Output(r.file).string());
            KeyIn(*cw, Qt::Key_O, Qt::AltModifier);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 2000));
            EXPECT_NE(boxes_[0].text.find(Output(r.file).string()), std::string::npos) << boxes_[0].text;
            EXPECT_NE(boxes_[0].text.find(r.reason), std::string::npos) << boxes_[0].text;
            EXPECT_FALSE(cw->HasCalibration());
        }
        boxes_.clear();

        files.Next(calFile.string());
        KeyIn(*cw, Qt::Key_O, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cw->HasCalibration(); }, 2000)) << boxes_;
        EXPECT_EQ(cw->GetDlgItemText(IDC_COLOUR_CALIBRATION), "校正: chart.json");
        const std::size_t loadedAt = dlg.History().size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= loadedAt + 2; }, 3000));

        // The values shown are the library's for the last reading kept.
        {
            const ReadingRecord& last = dlg.History().back().record;
            ASSERT_TRUE(last.calibration && last.calibration->calibrated);
            const CalibratedColour c = CalibratedValues(cal.fit->matrix, CalibrationLevels(last), cal.white);
            EXPECT_EQ(Status(*cw), "校正済み (chart.json)");
            EXPECT_EQ(Value(*cw, ColourRow::X), Shown(c.xyz.X, 3));
            EXPECT_EQ(Value(*cw, ColourRow::Y), Shown(c.xyz.Y, 3));
            EXPECT_EQ(Value(*cw, ColourRow::Z), Shown(c.xyz.Z, 3));
            ASSERT_TRUE(c.xy && c.cct);
            EXPECT_EQ(Value(*cw, ColourRow::x), Shown(c.xy->x, 4));
            EXPECT_EQ(Value(*cw, ColourRow::y), Shown(c.xy->y, 4));
            EXPECT_EQ(Value(*cw, ColourRow::Cct), Shown(c.cct->kelvin, 0));
            EXPECT_EQ(Value(*cw, ColourRow::Duv), Shown(c.cct->duv, 4));
            EXPECT_EQ(Value(*cw, ColourRow::L), Shown(c.lab.L, 2));
            EXPECT_EQ(Value(*cw, ColourRow::a), Shown(c.lab.a, 2));
            EXPECT_EQ(Value(*cw, ColourRow::b), Shown(c.lab.b, 2));
            EXPECT_EQ(Value(*cw, ColourRow::DeltaE2000), "");  // no reference yet
            // The calibration sees the target the board shows.
            EXPECT_LT(DeltaE2000(c.lab, kTarget), 3.0) << c.lab.L << " " << c.lab.a << " " << c.lab.b;

            // The diagram: the point where its chromaticity maps, on the
            // picture's own scale (x 0 to 0.8 over the plot's width).
            const ChromaticityDiagram& d = cw->Diagram();
            const QImage image = Grab(*cw, IDC_COLOUR_DIAGRAM);
            const QRect plot(d.Plot().left, d.Plot().top, d.Plot().Width(), d.Plot().Height());
            const double unit = plot.width() / 0.8;
            EXPECT_NEAR(plot.height(), 0.9 * unit, 1.0);
            const QPointF at(plot.left() + c.xy->x * unit, plot.top() + plot.height() - c.xy->y * unit);
            EXPECT_EQ(image.pixel(at.toPoint()), ChromaticityDiagram::PointColour());
            EXPECT_GT(Count(image, at, 4, ChromaticityDiagram::PointColour()), 20);
            // The spectral locus through 520 nm at (0.0743, 0.8338), and the
            // Planckian locus through illuminant A (0.4476, 0.4074).
            EXPECT_GT(Count(image, {plot.left() + 0.0743 * unit, plot.top() + plot.height() - 0.8338 * unit}, 1,
                            ChromaticityDiagram::SpectralColour()),
                      0);
            EXPECT_GT(Count(image, {plot.left() + 0.4476 * unit, plot.top() + plot.height() - 0.4074 * unit}, 1,
                            ChromaticityDiagram::PlanckianColour()),
                      0);
            // Nowhere else near the middle of the diagram.
            EXPECT_EQ(Count(image, {plot.left() + 0.3 * unit, plot.top() + plot.height() - 0.6 * unit}, 3,
                            ChromaticityDiagram::PointColour()),
                      0);
        }

        // The recording and the copy carry the calibrated fields, the
        // library's for each reading.
        auto expectCalibrated = [&](const std::string& line) {
            const auto r = ParseCsvRecord(line);
            ASSERT_TRUE(r && r->calibration) << line;
            ASSERT_TRUE(r->calibration->calibrated) << line;
            const CalibratedColour c = CalibratedValues(cal.fit->matrix, CalibrationLevels(*r), cal.white);
            EXPECT_DOUBLE_EQ(r->calibration->colour.xyz.X, c.xyz.X);
            EXPECT_DOUBLE_EQ(r->calibration->colour.xyz.Z, c.xyz.Z);
            EXPECT_DOUBLE_EQ(r->calibration->colour.lab.b, c.lab.b);
            ASSERT_TRUE(r->calibration->colour.cct && c.cct);
            EXPECT_DOUBLE_EQ(r->calibration->colour.cct->kelvin, c.cct->kelvin);
        };
        const std::filesystem::path csv = Output("calibrated.csv");
        files.Next(csv.string());
        ChooseFromWindowMenu(dlg, Qt::Key_R);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FileLines(csv).size() >= 4; }, 5000));
        ChooseFromWindowMenu(dlg, Qt::Key_S);
        const std::vector<std::string> recorded = FileLines(csv);
        EXPECT_EQ(recorded[0], CsvHeader(true));
        for (std::size_t i = 1; i < recorded.size(); ++i) {
            SCOPED_TRACE(recorded[i]);
            expectCalibrated(recorded[i]);
        }
        ChooseFromWindowMenu(dlg, Qt::Key_Y);
        const std::string copied = QApplication::clipboard()->text().toStdString();
        ASSERT_EQ(copied.substr(0, CsvHeader(true).size()), CsvHeader(true)) << copied;
        expectCalibrated(copied.substr(CsvHeader(true).size()));

        // A reference sample of three readings taken through the calibration:
        // ΔE against it.
        ChooseFromWindowMenu(dlg, Qt::Key_L);
        CHistoryWindow* hw = dlg.Tools().History();
        ASSERT_NE(hw, nullptr);
        Type(*hw, IDC_HIST_REF_COUNT, "3");
        QTest::mouseClick(Item(*hw, IDC_HIST_TAKE_REF), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hw->CurrentReference().has_value(); }, 3000));
        ASSERT_TRUE(hw->CurrentReference()->lab);
        const std::size_t takenAt = dlg.History().size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= takenAt + 1; }, 3000));
        {
            const ReadingRecord& last = dlg.History().back().record;
            const Lab& ref = *hw->CurrentReference()->lab;
            EXPECT_EQ(Value(*cw, ColourRow::DeltaEab), Shown(DeltaEab(last.calibration->colour.lab, ref), 2));
            EXPECT_EQ(Value(*cw, ColourRow::DeltaE2000), Shown(DeltaE2000(last.calibration->colour.lab, ref), 2));
        }

        // 平均 5: the colour of the last five readings' mean levels, beside
        // the standard deviation of one reading.
        Type(*cw, IDC_COLOUR_AVERAGE, "5");
        ASSERT_TRUE(QTest::qWaitFor([&] { return Status(*cw).find("直近 5 回の平均") != std::string::npos; }, 5000))
            << Status(*cw);
        {
            const auto& history = dlg.History();
            RawLevels sum{};
            std::vector<double> xs;
            for (std::size_t i = history.size() - 5; i < history.size(); ++i) {
                const ReadingRecord& r = history[i].record;
                ASSERT_TRUE(r.calibration && r.calibration->calibrated);
                for (std::size_t c = 0; c < 4; ++c) sum[c] += CalibrationLevels(r)[c];
                xs.push_back(r.calibration->colour.xyz.X);
            }
            for (double& v : sum) v /= 5;
            const CalibratedColour mean = CalibratedValues(cal.fit->matrix, sum, cal.white);
            EXPECT_EQ(Value(*cw, ColourRow::X), Shown(mean.xyz.X, 3));
            EXPECT_EQ(Value(*cw, ColourRow::L), Shown(mean.lab.L, 2));
            double xMean = 0.0, squares = 0.0;
            for (double x : xs) xMean += x / 5;
            for (double x : xs) squares += (x - xMean) * (x - xMean);
            const std::string spread = Cell(*cw, IDC_COLOUR_VALUES, static_cast<int>(ColourRow::X), 2);
            EXPECT_EQ(spread, Shown(std::sqrt(squares / 4), 4));
            EXPECT_EQ(cw->SpreadText(ColourRow::X), spread);
            EXPECT_EQ(cw->SpreadText(ColourRow::DeltaE2000), "");
        }

        // Other INT values: not calibrated, with the reason, and no point.
        Type(dlg, IDC_INT_BLUE, "900");
        QTest::mouseClick(Item(dlg, IDC_SET_PARAMETERS), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Status(*cw).find("INTが校正と違います") != std::string::npos; }, 3000))
            << Status(*cw);
        EXPECT_EQ(Status(*cw).rfind("この測定値は校正されていません", 0), 0u);
        EXPECT_EQ(Value(*cw, ColourRow::X), "");
        EXPECT_FALSE(cw->CurrentPoint());
        const QImage image = Grab(*cw, IDC_COLOUR_DIAGRAM);
        EXPECT_EQ(Count(image, image.rect().center(), 400, ChromaticityDiagram::PointColour()), 0);

        ChooseFromWindowMenu(dlg, Qt::Key_Y);
        const auto uncalibrated = ParseCsvRecord(QApplication::clipboard()->text().toStdString().substr(CsvHeader(true).size()));
        ASSERT_TRUE(uncalibrated && uncalibrated->calibration);
        EXPECT_FALSE(uncalibrated->calibration->calibrated);

        Widget(*cw)->close();
        Widget(*hw)->close();
        EXPECT_FALSE(cw->IsWindowVisible());
        EXPECT_FALSE(hw->IsWindowVisible());
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
    EXPECT_TRUE(boxes_.empty()) << boxes_;
}

}  // namespace
}  // namespace velk::test
