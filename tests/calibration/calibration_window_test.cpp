// SPDX-License-Identifier: MIT
// The calibration window through the running program: opened from the window
// menu, references imported and read from simulated boards that show targets
// of known XYZ (one board for each reference under the sensor), the fit, the
// file saved and loaded back, the calibration used by the colorimetry window
// and unloaded there; and what the window refuses.
#include <algorithm>
#include <memory>

#include "history_fixture.h"
#include "res/resource.h"
#include "sensor/calibration_file.h"
#include "simulator/simulated_board.h"
#include "ui/calibration_window.h"
#include "ui/colour_window.h"
#include "ui/tool_windows.h"

namespace velk::test {
namespace {

// A standard colour chart's patches (CIELAB under D65).
constexpr Lab kDarkSkin{37.773, 12.591, 13.738};
constexpr Lab kFoliage{43.041, -14.944, 22.051};
constexpr Lab kOrange{62.036, 33.608, 56.361};
constexpr Lab kPurplishBlue{40.661, 16.044, -45.140};
constexpr Lab kRed{41.468, 52.750, 26.869};
constexpr Lab kBlueSky{50.222, -2.301, -21.549};
constexpr Lab kWhite{96.530, -0.534, 1.182};

std::unique_ptr<sim::SimulatedBoard> BoardShowing(const Lab& target)
{
    sim::BoardOptions options;  // default ambient light and noise
    const Xyz xyz = FromLab(target);
    options.targetXyz = std::array<double, 3>{xyz.X, xyz.Y, xyz.Z};
    options.seed = 11;
    auto board = std::make_unique<sim::SimulatedBoard>(options);
    std::string error;
    EXPECT_TRUE(board->Open(&error)) << error;
    EXPECT_TRUE(board->Start());
    return board;
}

// What the simulated sensor reads of a colour, scaled per channel as the
// board at hand scales its own target (light, CAP, INT).
RawLevels Seen(const Xyz& xyz, const sim::SimulatedBoard& board, const Xyz& boardTarget)
{
    auto unscaled = [](const Xyz& c) {
        RawLevels levels{};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& m = sim::kXyzResponse[i];
            levels[i] = (m[0] * c.X + m[1] * c.Y + m[2] * c.Z) / 100.0 + (i == 3 ? sim::kClearOwnShare : 0.0);
        }
        return levels;
    };
    const RawLevels model = board.ModelLevels(), unit = unscaled(boardTarget), seen = unscaled(xyz);
    RawLevels levels{};
    for (std::size_t i = 0; i < 4; ++i) levels[i] = seen[i] * model[i] / unit[i];
    return levels;
}

std::string Registers(const RegisterValues& v)
{
    return std::to_string(v.red) + " " + std::to_string(v.green) + " " + std::to_string(v.blue) + " " +
           std::to_string(v.clear);
}

QWidget* Control(const CDialog& w, int id) { return Widget(w.GetDlgItem(id)->m_hWnd); }

void Click(const CDialog& w, int id) { QTest::mouseClick(Control(w, id), Qt::LeftButton); }

// Replaces an entry field's text as an operator does.
void TypeInto(QWidget* field, const QString& text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

// A click on the row's name.
void ClickRow(CCalibrationWindow& w, int row)
{
    CRect r;
    ASSERT_TRUE(w.Table().GetItemRect(row, &r)) << row;
    QTest::mouseClick(Widget(w.Table()), Qt::LeftButton, {}, QPoint(r.left + 10, (r.top + r.bottom) / 2));
    ASSERT_EQ(w.Table().GetNextItem(-1, LVNI_SELECTED), row);
}

// The known values' fields, named X, Y and Z for a sample.
void EnterSample(CCalibrationWindow& w, const std::string& name, const Xyz& xyz)
{
    TypeInto(Control(w, IDC_CAL_NAME), QString::fromStdString(name));
    const double values[] = {xyz.X, xyz.Y, xyz.Z};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.GetDlgItemText(IDC_CAL_VALUE_LABEL1 + i), std::string(1, "XYZ"[i]) + ":");
        TypeInto(Control(w, IDC_CAL_VALUE1 + i), QString::fromStdString(FormatDouble(values[i])));
    }
}

std::string Fixed(double v, int decimals) { return QString::number(v, 'f', decimals).toStdString(); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CalibrationWindowTest : public ReadingsMenuTest {
protected:
    // Connects to the port chosen and makes the settings known to the session
    // as an operator does: the LED level (sent on connecting, at full level),
    // the offset mode (on and off again), CAP and INT (INT typed, then set).
    void Connect(CSensorDlg& dlg, int port, sim::SimulatedBoard& board, const char* integration)
    {
        dlg.GetDlgItem(IDC_PORT_SELECTOR)->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(port));
        QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
        ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        Establish(dlg, board, integration);
    }
    void Establish(CSensorDlg& dlg, sim::SimulatedBoard& board, const char* integration)
    {
        Item(dlg, IDC_LED_SLIDER)->setFocus();
        QTest::keyClick(Item(dlg, IDC_LED_SLIDER), Qt::Key_End);
        QTest::mouseClick(Item(dlg, IDC_OFFSET_MODE), Qt::LeftButton);
        QTest::mouseClick(Item(dlg, IDC_OFFSET_MODE), Qt::LeftButton);
        for (int id : {IDC_INT_RED, IDC_INT_GREEN, IDC_INT_BLUE, IDC_INT_CLEAR}) Type(dlg, id, integration);
        QTest::mouseClick(Item(dlg, IDC_SET_PARAMETERS), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto frames = board.Frames();
            return !frames.empty() && frames.back().rfind("$ACW", 0) == 0;
        }, 2000));
        QTest::qWait(50);  // the board has taken the settings
        ASSERT_TRUE(dlg.Session().Conditions().Complete());
    }

    CCalibrationWindow& Open(CSensorDlg& dlg)
    {
        ChooseFromWindowMenu(dlg, Qt::Key_K);
        CCalibrationWindow* w = dlg.Tools().Calibration();
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == Widget(*w); }, 2000));
        return *w;
    }

    // Clicks 測定 and waits until the readings are taken or refused.
    void Measure(CCalibrationWindow& w)
    {
        Click(w, IDC_CAL_MEASURE);
        ASSERT_TRUE(w.IsMeasuring()) << boxes_;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.IsMeasuring(); }, 10000)) << w.StatusText();
        QApplication::processEvents();  // a box it shows after the poll step
    }
};

TEST_F(CalibrationWindowTest, ReferencesReadAndImportedAreFittedSavedLoadedAndCalibrateTheColorimetryWindow)
{
    auto red = BoardShowing(kRed);
    auto blueSky = BoardShowing(kBlueSky);
    WriteFile("[Device]\nPort=COM3\n" + PortsSection({{3, red->DevicePath()}, {4, blueSky->DevicePath()}}));
    AnsweredFiles files;
    RunProgram([&](CSensorDlg& dlg) {
        ASSERT_NO_FATAL_FAILURE(Connect(dlg, 3, *red, "600"));
        const MeasuringConditions conditions = *dlg.Session().Conditions().Complete();
        CCalibrationWindow& w = Open(dlg);
        ASSERT_EQ(w.RowCount(), 0);

        // Four patches with their readings, as this board reads them under
        // these settings, and the red patch to be read.
        const std::filesystem::path csv = Output("bench.csv");
        {
            std::ofstream out(csv);
            out << "# bench references\nname,X,Y,Z,red,green,blue,clear,samples,cap,int,led,offset_mode\n";
            const std::pair<const char*, Lab> patches[] = {
                {"dark skin", kDarkSkin}, {"foliage", kFoliage}, {"orange", kOrange}, {"purplish blue", kPurplishBlue}};
            for (const auto& [name, lab] : patches) {
                const Xyz xyz = FromLab(lab);
                const RawLevels m = Seen(xyz, *red, FromLab(kRed));
                out << name << ',' << FormatDouble(xyz.X) << ',' << FormatDouble(xyz.Y) << ',' << FormatDouble(xyz.Z);
                for (double level : m) out << ',' << FormatDouble(level);
                out << ",20," << Registers(conditions.gains.cap) << ',' << Registers(conditions.gains.integration)
                    << ',' << conditions.ledLevel << ",off\n";
            }
            const Xyz r = FromLab(kRed);
            out << "red," << FormatDouble(r.X) << ',' << FormatDouble(r.Y) << ',' << FormatDouble(r.Z) << ",,,,,,,,,\n";
        }
        files.Next(csv.string());
        Click(w, IDC_CAL_IMPORT);
        ASSERT_EQ(w.RowCount(), 5) << boxes_;
        EXPECT_EQ(w.CellText(4, CalibrationColumn::Name), "red");
        EXPECT_EQ(w.CellText(4, CalibrationColumn::Red), "未測定");
        EXPECT_EQ(w.CurrentCalibration().references.size(), 4u);

        // The red patch under the sensor: its row chosen, ten readings.
        ASSERT_NO_FATAL_FAILURE(ClickRow(w, 4));
        TypeInto(Control(w, IDC_CAL_SAMPLES), "10");
        ASSERT_NO_FATAL_FAILURE(Measure(w));
        ASSERT_TRUE(boxes_.empty()) << boxes_;
        ASSERT_EQ(w.CurrentCalibration().references.size(), 5u);
        const CalibrationReference& measured = w.CurrentCalibration().references[4];
        EXPECT_EQ(measured.name, "red");
        EXPECT_EQ(measured.samples, 10);
        const RawLevels model = red->ModelLevels();
        for (std::size_t c = 0; c < 4; ++c) {
            SCOPED_TRACE(c);
            EXPECT_NEAR(measured.mean[c], model[c], 1.2);  // the noise of ten readings
            EXPECT_EQ(w.CellText(4, static_cast<CalibrationColumn>(static_cast<int>(CalibrationColumn::Red) + c)),
                      Fixed(measured.mean[c], 1));
        }
        EXPECT_EQ(w.RowCount(), 5);

        // Five references: red, green and blue only, the one model they
        // support with two to spare, and the window says so.
        Click(w, IDC_CAL_FIT_BUTTON);
        ASSERT_TRUE(boxes_.empty()) << boxes_;
        ASSERT_TRUE(w.CurrentCalibration().fit);
        EXPECT_TRUE(Contains(w.FitText(), "ﾓﾃﾞﾙ linear3 (R,G,B)")) << w.FitText();

        // The blue sky patch under the sensor, on the other board: a new
        // reference from the known values typed in.
        QTest::mouseClick(Item(dlg, IDC_DISCONNECT), Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(Connect(dlg, 4, *blueSky, "600"));
        ASSERT_NO_FATAL_FAILURE(Activate(w));
        EnterSample(w, "blue sky", FromLab(kBlueSky));
        ASSERT_NO_FATAL_FAILURE(Measure(w));
        ASSERT_TRUE(boxes_.empty()) << boxes_;
        ASSERT_EQ(w.RowCount(), 6);
        EXPECT_EQ(w.CellText(5, CalibrationColumn::Name), "blue sky");
        EXPECT_EQ(w.CellText(5, CalibrationColumn::Residual), "") << "a new reference makes the fit stale";

        // Six: the clear channel may join, if leaving each reference out says
        // it helps. Every reference's residual shown, small (the readings and
        // the imported levels are of one sensor), and their mean and maximum,
        // beside the leave-one-out figures.
        Click(w, IDC_CAL_FIT_BUTTON);
        ASSERT_TRUE(boxes_.empty()) << boxes_;
        const Calibration& fitted = w.CurrentCalibration();
        ASSERT_TRUE(fitted.fit);
        ASSERT_TRUE(fitted.fit->crossValidated);
        EXPECT_TRUE(Contains(w.FitText(), std::string("ﾓﾃﾞﾙ ") + ModelName(fitted.fit->matrix.model))) << w.FitText();
        EXPECT_TRUE(Contains(w.FitText(), "交差検証ΔE00 平均 " + Fixed(fitted.fit->crossValidated->mean, 2)))
            << w.FitText();
        double worst = 0;
        for (int row = 0; row < 6; ++row) {
            const double residual = fitted.fit->residuals[static_cast<std::size_t>(row)];
            EXPECT_EQ(w.CellText(row, CalibrationColumn::Residual), Fixed(residual, 2)) << row;
            EXPECT_LT(residual, 1.0) << row;
            worst = std::max(worst, residual);
        }
        EXPECT_TRUE(Contains(w.FitText(), "最大 " + Fixed(worst, 2))) << w.FitText();

        // A model named by its mnemonic and the arrow keys: that one, or a
        // box when the references cannot support it. Then 自動 again.
        const auto modelKey = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            ASSERT_NO_FATAL_FAILURE(Activate(w));
            QWidget* focus = Widget(w)->focusWidget();
            QTest::keyClick(focus != nullptr ? focus : Widget(w), key, mods);
        };
        const auto calibrationBefore = fitted.fit->matrix.rows;
        modelKey(Qt::Key_G, Qt::AltModifier);
        ASSERT_EQ(Widget(w)->focusWidget(), Control(w, IDC_CAL_MODEL));
        modelKey(Qt::Key_Down);
        modelKey(Qt::Key_Down);  // linear4
        Click(w, IDC_CAL_FIT_BUTTON);
        ASSERT_TRUE(boxes_.empty()) << boxes_;
        ASSERT_TRUE(w.CurrentCalibration().fit);
        EXPECT_EQ(w.CurrentCalibration().fit->matrix.model, CalibrationModel::Linear4);
        EXPECT_TRUE(Contains(w.FitText(), "ﾓﾃﾞﾙ linear4 (R,G,B,C)")) << w.FitText();
        modelKey(Qt::Key_G, Qt::AltModifier);
        modelKey(Qt::Key_End);  // rootpoly2c: seven terms
        Click(w, IDC_CAL_FIT_BUTTON);
        ASSERT_EQ(boxes_.size(), 1u) << boxes_;
        EXPECT_TRUE(Contains(boxes_[0].text, "基準が6個しかありません。rootpoly2cには7個以上必要です")) << boxes_;
        boxes_.clear();
        EXPECT_FALSE(w.CurrentCalibration().fit);
        modelKey(Qt::Key_G, Qt::AltModifier);
        modelKey(Qt::Key_Home);
        Click(w, IDC_CAL_FIT_BUTTON);
        ASSERT_TRUE(boxes_.empty()) << boxes_;
        ASSERT_TRUE(w.CurrentCalibration().fit);
        EXPECT_EQ(w.CurrentCalibration().fit->matrix.rows, calibrationBefore);

        // Saved as velk-cli's calibration file; a row removed, then the file
        // loaded back.
        const std::filesystem::path file = Output("bench.json");
        files.Next(file.string());
        Click(w, IDC_CAL_SAVE);
        std::string reason;
        const auto saved = LoadCalibration(file, &reason);
        ASSERT_TRUE(saved) << reason;
        ASSERT_EQ(saved->references.size(), 6u);
        ASSERT_TRUE(saved->fit);
        EXPECT_EQ(saved->fit->matrix.rows, fitted.fit->matrix.rows);
        EXPECT_EQ(saved->conditions, conditions);
        ASSERT_NO_FATAL_FAILURE(ClickRow(w, 0));
        Click(w, IDC_CAL_REMOVE);
        EXPECT_EQ(w.RowCount(), 5);
        EXPECT_EQ(w.CellText(0, CalibrationColumn::Name), "foliage");
        EXPECT_EQ(w.CellText(0, CalibrationColumn::Residual), "");
        files.Next(file.string());
        Click(w, IDC_CAL_LOAD);
        ASSERT_EQ(w.RowCount(), 6) << boxes_;
        EXPECT_EQ(w.CellText(0, CalibrationColumn::Name), "dark skin");
        EXPECT_EQ(w.CellText(5, CalibrationColumn::Residual), Fixed(saved->fit->residuals[5], 2));
        EXPECT_TRUE(Contains(w.StatusText(), "bench.json")) << w.StatusText();
        ASSERT_TRUE(boxes_.empty()) << boxes_;

        // Used: the colorimetry window opens and calibrates every reading
        // through it; the blue sky comes out as the patch it is.
        Click(w, IDC_CAL_USE);
        CColourWindow* cw = dlg.Tools().Colour();
        ASSERT_NE(cw, nullptr);
        EXPECT_TRUE(cw->IsWindowVisible());
        ASSERT_TRUE(cw->HasCalibration());
        EXPECT_EQ(cw->CalibrationName(), "bench.json");
        const std::size_t usedAt = dlg.History().size();
        constexpr std::size_t kAveraged = 10;
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= usedAt + kAveraged; }, 5000));
        {
            const ReadingRecord& last = dlg.History().back().record;
            ASSERT_TRUE(last.calibration && last.calibration->calibrated) << cw->StatusText();
            const CalibratedColour c = CalibratedValues(saved->fit->matrix, CalibrationLevels(last), saved->white);
            EXPECT_EQ(cw->GetDlgItemText(IDC_COLOUR_STATUS), "校正済み (bench.json)");
            // The colorimetry list: the row's name in column 0, its value in 1.
            EXPECT_EQ(Cell(*cw, IDC_COLOUR_VALUES, static_cast<int>(ColourRow::X), 1), Fixed(c.xyz.X, 3));
            EXPECT_EQ(Cell(*cw, IDC_COLOUR_VALUES, static_cast<int>(ColourRow::b), 1), Fixed(c.lab.b, 2));
            // The mean of the last readings, so that the noise of one does
            // not hide how well the calibration sees the patch.
            Xyz sum;
            for (std::size_t i = dlg.History().size() - kAveraged; i < dlg.History().size(); ++i) {
                const auto& k = dlg.History()[i].record.calibration;
                ASSERT_TRUE(k && k->calibrated);
                sum = {sum.X + k->colour.xyz.X, sum.Y + k->colour.xyz.Y, sum.Z + k->colour.xyz.Z};
            }
            const Lab mean = ToLab({sum.X / kAveraged, sum.Y / kAveraged, sum.Z / kAveraged});
            EXPECT_LT(DeltaE2000(mean, kBlueSky), 1.5) << mean.L << " " << mean.a << " " << mean.b;
        }

        // Unloaded in the colorimetry window: readings are no longer calibrated.
        Click(*cw, IDC_COLOUR_UNLOAD);
        EXPECT_FALSE(cw->HasCalibration());
        const std::size_t unloadedAt = dlg.History().size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.History().size() >= unloadedAt + 1; }, 3000));
        EXPECT_FALSE(dlg.History().back().record.calibration);
        EXPECT_EQ(Cell(*cw, IDC_COLOUR_VALUES, static_cast<int>(ColourRow::X), 1), "");

        // Connected again and nothing set: the window sets the table's LED
        // level and offset mode once confirmed, reads CAP and INT itself,
        // and measures.
        QTest::mouseClick(Item(dlg, IDC_DISCONNECT), Qt::LeftButton);
        dlg.GetDlgItem(IDC_PORT_SELECTOR)->SendMessage(CB_SETCURSEL, 4);
        QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
        ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        ASSERT_FALSE(dlg.Session().Conditions().Complete());
        ASSERT_NO_FATAL_FAILURE(Activate(w));
        EnterSample(w, "blue sky again", FromLab(kBlueSky));
        ASSERT_NO_FATAL_FAILURE(Measure(w));
        ASSERT_EQ(boxes_.size(), 1u) << boxes_;
        EXPECT_TRUE(Contains(boxes_[0].text, "表の基準と同じ LED " + std::to_string(conditions.ledLevel))) << boxes_;
        boxes_.clear();
        ASSERT_EQ(w.CurrentCalibration().references.size(), 7u);
        EXPECT_EQ(w.CurrentCalibration().conditions, conditions);
        // The offset mode set, then the registers asked for.
        const auto frames = blueSky->Frames();
        const auto offset = std::find_if(frames.rbegin(), frames.rend(),
                                         [](const std::string& f) { return f.rfind("$ACO00", 0) == 0; });
        ASSERT_NE(offset, frames.rend());
        EXPECT_TRUE(std::any_of(frames.rbegin(), offset, [](const std::string& f) { return f.rfind("$ACR", 0) == 0; }));

        Widget(*cw)->close();
        Widget(w)->close();
        EXPECT_FALSE(cw->IsWindowVisible());
        EXPECT_FALSE(w.IsWindowVisible());
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
    EXPECT_TRUE(boxes_.empty()) << boxes_;
}

TEST_F(CalibrationWindowTest, RefusesWhatCannotBeAReferenceOrAFitWithABoxSayingWhy)
{
    auto white = BoardShowing(kWhite);  // the clear channel beyond 1023 at full light
    WriteFile("[Device]\nPort=COM3\n" + PortsSection({{3, white->DevicePath()}}));
    AnsweredFiles files;
    RunProgram([&](CSensorDlg& dlg) {
        CCalibrationWindow& w = Open(dlg);
        EnterSample(w, "white", FromLab(kWhite));
        auto expectBox = [&](const char* what, std::initializer_list<const char*> parts) {
            SCOPED_TRACE(what);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 2000)) << "no box";
            for (const char* part : parts) EXPECT_NE(boxes_[0].text.find(part), std::string::npos) << boxes_[0].text;
            EXPECT_EQ(boxes_.size(), 1u) << boxes_;
            boxes_.clear();
        };

        Click(w, IDC_CAL_MEASURE);
        expectBox("no board", {"接続されていません"});
        QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
        ASSERT_TRUE(dlg.Session().IsOpen());
        Click(w, IDC_CAL_MEASURE);
        expectBox("settings not known", {"測定条件が分かりません", "ｵﾌｾｯﾄﾓｰﾄﾞ", "ﾒｲﾝ画面で設定"});
        EXPECT_FALSE(w.IsMeasuring());

        ASSERT_NO_FATAL_FAILURE(Establish(dlg, *white, "1023"));
        ASSERT_NO_FATAL_FAILURE(Activate(w));
        ASSERT_NO_FATAL_FAILURE(Measure(w));
        // Which channel comes first to 1023 depends on the noise.
        expectBox("saturated", {"飽和しています", " が 1023 に達しました"});
        EXPECT_EQ(w.RowCount(), 0);

        // A CSV file with a bad third line: nothing of it comes in.
        const std::filesystem::path bad = Output("bad.csv");
        std::ofstream(bad) << "name,X,Y,Z\ngrey,20,21,22\ngreen,12,twenty,8\n";
        files.Next(bad.string());
        Click(w, IDC_CAL_IMPORT);
        expectBox("bad line", {bad.string().c_str(), "3行目の Y 欄を基準として読めません", "追加していません"});
        EXPECT_EQ(w.RowCount(), 0);

        // Two references read at another LED level: the board's readings
        // cannot join them, and two are too few to fit.
        const std::filesystem::path other = Output("other.csv");
        std::ofstream(other) << "name,X,Y,Z,red,green,blue,clear,samples,cap,int,led,offset_mode\n"
                                "grey,20,21,22,300,310,290,700,20,15 15 15 15,1023 1023 1023 1023,100,off\n"
                                "red,21,12,5,400,120,60,650,20,15 15 15 15,1023 1023 1023 1023,100,off\n";
        files.Next(other.string());
        Click(w, IDC_CAL_IMPORT);
        ASSERT_EQ(w.RowCount(), 2) << boxes_;
        const std::filesystem::path full = Output("full.csv");
        std::ofstream(full) << "name,X,Y,Z,red,green,blue,clear,samples,cap,int,led,offset_mode\n"
                               "blue sky,17.6,18.9,34.6,,,,,,,,,\n"
                               "grey 2,20,21,22,300,310,290,700,20,15 15 15 15,1023 1023 1023 1023,255,off\n";
        files.Next(full.string());
        Click(w, IDC_CAL_IMPORT);
        expectBox("import under other conditions", {"3行目の基準は表の基準と違う測定条件", "LED 255", "LED 100", "追加していません"});
        EXPECT_EQ(w.RowCount(), 2) << "not even the reference to be read";
        // Under other conditions than the table's: set to theirs if the
        // operator agrees (the main window's slider following), else nothing.
        Type(dlg, IDC_INT_BLUE, "900");
        QTest::mouseClick(Item(dlg, IDC_SET_PARAMETERS), Qt::LeftButton);
        EnterSample(w, "grey 2", {30, 31, 32});
        boxes_.AnswerNext(IDCANCEL);
        Click(w, IDC_CAL_MEASURE);
        expectBox("other conditions", {"測定条件が表の基準と違います", "今の測定条件: CAP 15,15,15,15  INT 1023,1023,900,1023  LED 255",
                                       "表の基準: CAP 15,15,15,15  INT 1023,1023,1023,1023  LED 100",
                                       "LED 100、ｵﾌｾｯﾄﾓｰﾄﾞ ｵﾌ、CAP、INT に設定して測定しますか?"});
        EXPECT_FALSE(w.IsMeasuring());
        EXPECT_EQ(dlg.Session().Conditions().ledLevel, 255);
        Click(w, IDC_CAL_MEASURE);
        expectBox("other conditions agreed to", {"測定条件が表の基準と違います"});
        EXPECT_TRUE(w.IsMeasuring());
        EXPECT_EQ(dlg.Session().Conditions().Complete(), w.CurrentCalibration().conditions);
        EXPECT_EQ(dlg.GetDlgItem(IDC_LED_SLIDER)->SendMessage(TBM_GETPOS), 100);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_LED_LEVEL), "100");
        EXPECT_EQ(dlg.Registers().integration.blue, 1023u);
        Click(w, IDC_CAL_MEASURE);  // 中止
        EXPECT_FALSE(w.IsMeasuring());
        Click(w, IDC_CAL_FIT_BUTTON);
        expectBox("too few", {"計算できません", "基準が2個しかありません", "linear3には3個以上必要です"});
        EXPECT_FALSE(w.CurrentCalibration().fit);
        Click(w, IDC_CAL_USE);
        expectBox("not fitted", {"計算されていません"});
        EXPECT_EQ(dlg.Tools().Colour(), nullptr);

        // Escape closes it, as the other tool windows.
        Control(w, IDC_CAL_NAME)->setFocus();
        QTest::keyClick(Control(w, IDC_CAL_NAME), Qt::Key_Escape);
        EXPECT_FALSE(w.IsWindowVisible());
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
    EXPECT_TRUE(boxes_.empty()) << boxes_;
}

}  // namespace
}  // namespace velk::test
