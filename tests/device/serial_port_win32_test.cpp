// SPDX-License-Identifier: MIT
// The serial channel on Win32 against real ports: under Wine, COMn of the
// test's prefix is a pseudo-terminal whose far end runs on the Linux side:
// velk-com-end, which does what the test asks through the line itself (see
// tests/wine/com_end.cpp), or the simulated board. No timing is asserted beyond lower bounds: under
// Wine a 10 ms read attempt takes 10 to 130 ms.
#include "device/serial_port.h"

#include "device/framing.h"
#include "device/port_map.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fcntl.h>
#include <io.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace velk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBoardPort = VELK_BOARD_PORT;
constexpr int kPort = VELK_TEST_PORT;
constexpr int kTwoDigitPort = VELK_TEST_PORT_TWO_DIGITS;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (const unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

std::uint32_t Fnv1a(const std::string& bytes) {
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : bytes) h = (h ^ c) * 16777619u;
    return h;
}

// Asks the far end for something: one command line.
void Tell(PortHandle port, std::string_view command, std::string_view argument = {}) {
    std::string line(command);
    line += argument;
    line += '\n';
    ASSERT_EQ(WriteBytes(port, line.data(), static_cast<int>(line.size())), static_cast<int>(line.size()));
}

// Waits until the driver holds at least `count` received bytes.
bool WaitQueued(PortHandle port, DWORD count, int timeoutMs = 3000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(port, &errors, &status)) return false;
        if (status.cbInQue >= count) return true;
        if (Clock::now() > deadline) return false;
        ::Sleep(1);
    }
}

std::string Line(PortHandle port, int size = kLineBufferSize) {
    std::vector<char> buf(static_cast<std::size_t>(size), 'x');
    const char* line = ReadLine(port, buf.data(), size);
    if (line == nullptr) return "<null>";
    EXPECT_EQ(line, buf.data());
    return line;
}

class Win32SerialPort : public ::testing::Test {
protected:
    void SetUp() override {
        OpenError error;
        port_ = OpenPort(kPort, PortMap(), &error);
        ASSERT_NE(port_, INVALID_HANDLE_VALUE) << error.reason << " (is the Wine session running?)";
        ConfigurePort(port_);
    }
    void TearDown() override { ClosePort(port_); }

    // The far end sends `bytes`; returns once they are all in the driver.
    void Receive(const std::string& bytes) {
        Tell(port_, "S", Hex(bytes));
        ASSERT_TRUE(WaitQueued(port_, static_cast<DWORD>(bytes.size())));
    }

    PortHandle port_ = INVALID_HANDLE_VALUE;
};

TEST(Win32SerialOpen, PortsAndFailuresByCategory) {
    const auto file = std::filesystem::temp_directory_path() / "velk-not-a-port.txt";
    std::ofstream(file) << "text\n";
    const struct {
        const char* name;
        std::string path;
        OpenFailure failure;
    } cases[] = {
        {"one digit", "\\\\.\\com" + std::to_string(kPort), OpenFailure::None},
        {"two digits", "\\\\.\\com" + std::to_string(kTwoDigitPort), OpenFailure::None},
        {"no such port", "\\\\.\\com99", OpenFailure::Absent},
        {"a file", file.string(), OpenFailure::NotATerminal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenError error;
        PortHandle port = OpenDevice(c.path, &error);
        EXPECT_EQ(error.category, c.failure) << error.reason;
        EXPECT_EQ(port == INVALID_HANDLE_VALUE, c.failure != OpenFailure::None);
        if (c.failure != OpenFailure::None) {
            EXPECT_EQ(error.devicePath, c.path);
            EXPECT_NE(error.reason.find(c.path), std::string::npos) << error.reason;
        }
        ClosePort(port);
        EXPECT_EQ(port, INVALID_HANDLE_VALUE);
    }
    std::filesystem::remove(file);

    OpenError error;
    EXPECT_EQ(OpenPort(256, PortMap(), &error), INVALID_HANDLE_VALUE);
    EXPECT_EQ(error.category, OpenFailure::NoDevice);
}

TEST(Win32SerialOpen, TwoDigitPortCarriesLinesLikeAnyOther) {
    PortHandle port = OpenPort(kTwoDigitPort, PortMap());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ConfigurePort(port);
    Tell(port, "S", Hex("$VELK\n"));
    EXPECT_EQ(Line(port), "$VELK\n");
    ClosePort(port);
}

TEST_F(Win32SerialPort, SecondOpenerIsRefusedWhereTheSystemEnforcesIt) {
    OpenError error;
    PortHandle second = OpenPort(kPort, PortMap(), &error);
    if (second != INVALID_HANDLE_VALUE && UnderWine()) {
        ClosePort(second);
        GTEST_SKIP() << "Wine does not enforce share mode 0 on serial ports";
    }
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error.category, OpenFailure::Busy) << error.reason;
    ClosePort(second);
}

TEST_F(Win32SerialPort, LineSettingsAndTimeoutsReachTheLine) {
    // As the far end sees the line: 38400 8N1, no flow control of any kind.
    Tell(port_, "T");
    EXPECT_EQ(Line(port_), "T38400,8,0,1,0,0,0\n");

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(::GetCommState(port_, &dcb));
    EXPECT_EQ(dcb.BaudRate, 38400u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutxDsrFlow);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    // DTR and RTS are not read back: a pseudo-terminal has no modem lines, and
    // Wine then reports its own defaults.

    COMMTIMEOUTS timeouts{};
    ASSERT_TRUE(::GetCommTimeouts(port_, &timeouts));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 10u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
}

TEST_F(Win32SerialPort, WaitingLinesComeBackWithTheirLineFeed) {
    Receive("$ADD0100,0200,0300,03FF*12\n$ADR0F\r\n");
    EXPECT_EQ(Line(port_), "$ADD0100,0200,0300,03FF*12\n");
    EXPECT_EQ(Line(port_), "$ADR0F\r\n");  // a carriage return is just a byte
}

TEST_F(Win32SerialPort, SilentPortGivesAnEmptyLineNotAFailure) {
    const auto start = Clock::now();
    EXPECT_EQ(Line(port_), "");
    EXPECT_GT(MsSince(start), 2000.0);  // 255 attempts that each waited
}

TEST_F(Win32SerialPort, LongLineIsCutAfter255CharactersAndContinues) {
    const std::string head(255, 'A');
    const std::string tail = std::string(44, 'B') + "\n";
    Receive(head + tail);
    EXPECT_EQ(Line(port_), head);
    EXPECT_EQ(Line(port_), tail);
}

TEST_F(Win32SerialPort, TimedOutAttemptsCutASlowLine) {
    // Three attempts: one byte, then two that time out without ending the line.
    Receive("A");
    EXPECT_EQ(Line(port_, 4), "A");
    Receive("BC\n");
    EXPECT_EQ(Line(port_, 4), "BC\n");
}

TEST_F(Win32SerialPort, NulByteIsStoredLikeAnyOther) {
    Receive(std::string("A\0B\n", 4));
    char buf[kLineBufferSize];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(ReadLine(port_, buf, sizeof buf), buf);
    EXPECT_EQ(std::string(buf, 5), std::string("A\0B\n\0", 5));
}

TEST_F(Win32SerialPort, SizeOneMakesNoAttempt) {
    Receive("X\n");
    EXPECT_EQ(Line(port_, 1), "");
    char c = 0;
    EXPECT_EQ(ReadBytes(port_, &c, 1), 1);
    EXPECT_EQ(c, 'X');
}

TEST_F(Win32SerialPort, ReadBytesReturnsWhatArrived) {
    Receive("abc");
    char buf[8] = {};
    EXPECT_EQ(ReadBytes(port_, buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(ReadBytes(port_, buf, 8), 0);  // nothing more: the time-out, not a failure
}

TEST_F(Win32SerialPort, WritesArriveWhole) {
    std::string big(5000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    Tell(port_, "R", std::to_string(big.size()));
    EXPECT_EQ(WriteBytes(port_, big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
    char expected[32];
    std::snprintf(expected, sizeof expected, "R5000,%08x\n", static_cast<unsigned>(Fnv1a(big)));
    EXPECT_EQ(Line(port_), expected);
}

TEST_F(Win32SerialPort, CommandFramesReachTheFarEndAsExactBytes) {
    const std::string frame = "$ACS0064*53\r";
    Tell(port_, "R", std::to_string(frame.size()));
    EXPECT_TRUE(SendCommand(port_, "$ACS%04X", 100));
    char expected[32];
    std::snprintf(expected, sizeof expected, "R%zu,%08x\n", frame.size(), static_cast<unsigned>(Fnv1a(frame)));
    EXPECT_EQ(Line(port_), expected);
}

TEST_F(Win32SerialPort, ConfiguringDiscardsWhatCameBefore) {
    Receive("old\n");
    ConfigurePort(port_);
    DWORD errors = 0;
    COMSTAT status{};
    ASSERT_TRUE(::ClearCommError(port_, &errors, &status));
    EXPECT_EQ(status.cbInQue, 0u);
    Receive("new\n");
    EXPECT_EQ(Line(port_), "new\n");
}

TEST_F(Win32SerialPort, FarEndHangingUpFailsTheRead) {
    // Wine's ReadFile goes on succeeding with no byte once the terminal is
    // gone; the driver's refusal to report the line's state is what tells.
    Tell(port_, "H");
    EXPECT_EQ(Line(port_), "<null>");
    char c = 0;
    EXPECT_EQ(ReadBytes(port_, &c, 1), -1);
    EXPECT_EQ(WriteBytes(port_, "x", 1), -1);
}

// The line reader with an interrupt, as velk-cli's poll uses it: a line, the
// deadline, a byte on the wake pipe (a stop request) and a hang-up each end it.
TEST_F(Win32SerialPort, AnInterruptedLineEndsWithALineDeadlineWakeOrHangUp) {
    char buf[kLineBufferSize] = {};
    Receive("ab\n");
    EXPECT_EQ(ReadLine(port_, buf, sizeof buf, {-1, Clock::now() + std::chrono::seconds(5), std::nullopt}), LineRead::Line);
    EXPECT_EQ(std::string(buf), "ab\n");

    auto start = Clock::now();
    EXPECT_EQ(ReadLine(port_, buf, sizeof buf, {-1, start + std::chrono::milliseconds(150), std::nullopt}), LineRead::Expired);
    EXPECT_GE(MsSince(start), 150.0);

    int wake[2] = {-1, -1};
    ASSERT_EQ(::_pipe(wake, 64, _O_BINARY), 0);
    start = Clock::now();
    EXPECT_EQ(ReadLine(port_, buf, sizeof buf, {wake[0], start + std::chrono::milliseconds(100), std::nullopt}), LineRead::Expired);
    ASSERT_EQ(::_write(wake[1], "s", 1), 1);
    start = Clock::now();
    EXPECT_EQ(ReadLine(port_, buf, sizeof buf, {wake[0], start + std::chrono::seconds(30), std::nullopt}), LineRead::Woken);
    EXPECT_LT(MsSince(start), 10000.0) << "woken only at the deadline";
    // Only looked at, never read: it goes on waking.
    EXPECT_EQ(ReadLine(port_, buf, sizeof buf, {wake[0], std::nullopt, std::nullopt}), LineRead::Woken);
    ::_close(wake[0]);
    ::_close(wake[1]);

    Tell(port_, "H");
    EXPECT_EQ(ReadLine(port_, buf, sizeof buf, {-1, Clock::now() + std::chrono::seconds(10), std::nullopt}), LineRead::Lost);
}

TEST(Win32SimulatedBoard, HandshakeAndReadingsThroughTheChannel) {
    PortHandle port = OpenPort(kBoardPort, PortMap());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ConfigurePort(port);
    ASSERT_TRUE(SendCommand(port, "$ACV"));
    const std::string reply = Line(port);
    EXPECT_TRUE(IsHandshakeReply(reply.c_str())) << reply;
    Line(port);
    Line(port);
    ASSERT_TRUE(SendCommand(port, "$ACS%04X", 100));
    for (int i = 0; i < 3; ++i) {
        const std::string reading = Line(port);
        EXPECT_EQ(Classify(reading.c_str()), LineKind::Reading) << reading;
        EXPECT_EQ(ScanReadingLine(reading.c_str()).filled, kReadingFields + 1) << reading;
    }
    EXPECT_TRUE(SendCommand(port, "$ACT"));
    ClosePort(port);
}

TEST(Win32SerialClosed, NoPortNoSystemCall) {
    PortHandle port = INVALID_HANDLE_VALUE;
    char c = 'x';
    EXPECT_EQ(ReadBytes(port, &c, 1), 0);
    EXPECT_EQ(WriteBytes(port, &c, 1), 0);
    char buf[kLineBufferSize];
    const auto start = Clock::now();
    EXPECT_EQ(ReadLine(port, buf, sizeof buf), buf);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_LT(MsSince(start), 1000.0);  // 255 attempts with no wait at all
    ConfigurePort(port);
    ClosePort(port);
    EXPECT_EQ(port, INVALID_HANDLE_VALUE);
}

}  // namespace
}  // namespace velk
