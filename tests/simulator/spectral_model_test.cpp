// SPDX-License-Identifier: MIT
// The spectral model: its scale, its lights, its chart, and a board that
// reads through it.
#include "simulator/spectral_model.h"
#include "simulator/simulated_board.h"

#include "device/framing.h"
#include "device/serial_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velk::sim {
namespace {

double Highest(const std::array<double, 4>& levels) { return *std::max_element(levels.begin(), levels.end()); }

Spectrum Flat(double value)
{
    Spectrum s;
    s.fill(value);
    return s;
}

// The two points where the scale is set, and what follows from them: the
// chart under the LED with the room's light, and every light at 1000 lx,
// stay below full scale at the default CAP and INT.
TEST(SpectralModel, ThreeQuartersOfFullScaleWhereTheScaleIsSetAndTheRestUnsaturated)
{
    const auto white = ReflectanceSignal(Flat(1.0), 1.0, 0.0);
    EXPECT_NEAR(Highest(white), 767.25, 1e-9);
    EXPECT_EQ(Highest(white), white[3]);  // unfiltered silicon sees most
    const auto daylight = LightSignal(*LightSpectrum("D65"), 1000.0);
    EXPECT_NEAR(Highest(daylight), 767.25, 1e-9);

    for (const std::string& name : PatchNames()) {
        SCOPED_TRACE(name);
        const auto levels = ReflectanceSignal(*PatchReflectance(name), 1.0, 0.05);
        EXPECT_LT(Highest(levels), 1023.0);
        EXPECT_GT(*std::min_element(levels.begin(), levels.end()), 5.0);  // black too is well above the noise
    }
    for (const std::string& name : LightNames()) {
        SCOPED_TRACE(name);
        EXPECT_LT(Highest(LightSignal(*LightSpectrum(name), 1000.0)), 1023.0);
    }
}

// Illuminance is photometric: the signal follows lux, not the scale of the
// spectrum's table; and the board scales it by CAP and INT, not the LED.
TEST(SpectralModel, ALightsLevelsAreLinearInLuxAndBlindToTheLed)
{
    const Spectrum lamp = *LightSpectrum("LED-B2");
    const auto at200 = LightSignal(lamp, 200.0);
    const auto at1000 = LightSignal(lamp, 1000.0);
    Spectrum doubled = lamp;
    for (double& v : doubled) v *= 2.0;
    const auto sameLux = LightSignal(doubled, 200.0);
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(at1000[c], 5.0 * at200[c], 1e-9 * at1000[c]) << c;
        EXPECT_NEAR(sameLux[c], at200[c], 1e-9 * at200[c]) << c;
    }

    BoardOptions options;
    options.noise = 0.0;
    options.seed = 3;
    options.light = lamp;
    options.lux = 1000.0;
    SimulatedBoard board(options);
    ASSERT_TRUE(board.Start());
    PortHandle port = OpenDevice(board.DevicePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ConfigurePort(port);
    const auto ledOff = board.ModelLevels();
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(ledOff[c], at1000[c], 1e-9) << c;
    SendCommand(port, "$ACL%02X", 255);
    SendCommand(port, "$ACW0F,07,0F,0F,03FF,03FF,01FF,03FF");  // CAP green half, INT blue half
    ASSERT_TRUE(board.WaitForFrames(2, 2000));
    const auto set = board.ModelLevels();
    EXPECT_NEAR(set[0], at1000[0], 1e-9);
    EXPECT_NEAR(set[1], at1000[1] * 0.5, 1e-9);
    EXPECT_NEAR(set[2], at1000[2] * 511.0 / 1023.0, 1e-9);
    ClosePort(port);
}

// The chart in its order, its colours those the published data give under
// D65 (the white and the black as N. Ohta's spectra give them, L* 95.5 and
// 21.4), and a patch on the board lit by the LED and the room in proportion.
TEST(SpectralModel, TheChartInItsOrderWithItsColours)
{
    const auto& names = PatchNames();
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names.front(), "dark skin");
    EXPECT_EQ(names[5], "bluish green");
    EXPECT_EQ(names[14], "red");
    EXPECT_EQ(names[18], "white");
    EXPECT_EQ(names.back(), "black");
    EXPECT_FALSE(PatchReflectance("White"));
    EXPECT_NEAR(ToLab(ReflectanceXyz(*PatchReflectance("white"))).L, 95.46, 0.01);
    EXPECT_NEAR(ToLab(ReflectanceXyz(*PatchReflectance("black"))).L, 21.41, 0.01);
    EXPECT_GT(ToLab(ReflectanceXyz(*PatchReflectance("red"))).a, 40.0);
    EXPECT_NEAR(ReflectanceXyz(Flat(1.0)).Y, 100.0, 1e-9);
    // The neutral row gets darker from white to black.
    for (std::size_t i = 19; i < 24; ++i)
        EXPECT_LT(ReflectanceXyz(*PatchReflectance(names[i])).Y, ReflectanceXyz(*PatchReflectance(names[i - 1])).Y);

    const Spectrum red = *PatchReflectance("red");
    const auto ledOnly = ReflectanceSignal(red, 0.4, 0.0);
    const auto roomOnly = ReflectanceSignal(red, 0.0, 0.1);
    const auto both = ReflectanceSignal(red, 0.4, 0.1);
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(both[c], ledOnly[c] + roomOnly[c], 1e-9) << c;
    EXPECT_GT(ledOnly[0], 2.0 * ledOnly[2]);  // a red patch reads red
}

TEST(SpectralModel, ASpectrumFromCsv)
{
    const auto ramp = ParseSpectrumCsv("# a ramp\nnm,factor\n400,0.2\r\n500,0.6\n700,0.4\n", nullptr);
    ASSERT_TRUE(ramp);
    EXPECT_DOUBLE_EQ((*ramp)[0], 0.2);     // 380 nm: the first value held
    EXPECT_DOUBLE_EQ((*ramp)[4], 0.2);     // 400 nm
    EXPECT_DOUBLE_EQ((*ramp)[14], 0.4);    // 450 nm: half way from 400 to 500
    EXPECT_DOUBLE_EQ((*ramp)[44], 0.5);    // 600 nm
    EXPECT_DOUBLE_EQ((*ramp)[80], 0.4);    // 780 nm: the last value held
    struct Case {
        const char* text;
        const char* reason;
    } const bad[] = {
        {"", "fewer than two"},
        {"400,0.5\n", "fewer than two"},
        {"400,0.5\n500,x\n", "line 2: not a wavelength"},
        {"400,0.5\n390,0.6\n", "line 2: the wavelengths do not rise"},
        {"nm,f\n400,0.5\n500,-0.1\n", "line 3: a negative value"},
        {"nm,f\n400,0.5,1\n500,0.6\n", "line 2: not a wavelength"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_FALSE(ParseSpectrumCsv(c.text, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace velk::sim
