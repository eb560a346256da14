// SPDX-License-Identifier: MIT
// The serial line as velk found it comes back whichever way the window lets
// the port go: a board that does not answer the handshake, Disconnect, and the
// window closed while connected.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "dialog_fixture.h"
#include "simulator/simulated_board.h"

namespace velk::test {
namespace {

using LineSettingsTest = UiFixture;

// Settings nobody would choose for the board.
termios OddSettings(int fd)
{
    termios t{};
    ::tcgetattr(fd, &t);
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcgetattr(fd, &t);
    return t;
}

TEST_F(LineSettingsTest, TheLineGoesBackAsFoundAtEveryClose)
{
    enum class Way { FailedHandshake, Disconnect, WindowClosed };
    for (Way way : {Way::FailedHandshake, Way::Disconnect, Way::WindowClosed}) {
        SCOPED_TRACE(static_cast<int>(way));
        sim::BoardOptions options;
        options.seed = 1;
        if (way == Way::FailedHandshake) options.handshakeText = "$NOPE";
        sim::SimulatedBoard board(options);
        ASSERT_TRUE(board.Start());
        // The test's own look at the terminal (a descriptor of this process
        // is no competitor for the window).
        const int view = ::open(board.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(view, 0);
        const termios found = OddSettings(view);

        WriteProfile("COM4", {{4, board.DevicePath()}});
        Open();
        Click(IDC_CONNECT);
        termios now{};
        if (way == Way::FailedHandshake) {
            ASSERT_EQ(boxes_.size(), 1u);
            ExpectConnected(false);
        } else {
            ExpectConnected(true);
            ASSERT_EQ(::tcgetattr(view, &now), 0);
            EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B38400));  // the board's while connected
            if (way == Way::Disconnect) {
                Click(IDC_DISCONNECT);
                ExpectConnected(false);
            } else {
                Click(IDOK);
                Dlg().DestroyWindow();
            }
        }
        ASSERT_TRUE(board.WaitForFrames(way == Way::FailedHandshake ? 1 : 4, 2000));
        ASSERT_EQ(::tcgetattr(view, &now), 0);
        EXPECT_EQ(now.c_iflag, found.c_iflag);
        EXPECT_EQ(now.c_oflag, found.c_oflag);
        EXPECT_EQ(now.c_cflag, found.c_cflag);
        EXPECT_EQ(now.c_lflag, found.c_lflag);
        EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B9600));
        ::close(view);
        TearDown();
        boxes_.clear();
    }
}

}  // namespace
}  // namespace velk::test
