// SPDX-License-Identifier: MIT
// Command frames as the bytes that reach the board.
#include "device/framing.h"

#include "device/serial_port.h"
#include "tests/support/pty_pair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velk {
namespace {

using test::PtyPair;

// The program's end of `pty`, opened and configured, with nothing left waiting
// at the board's end; INVALID_HANDLE_VALUE when it does not open.
PortHandle OpenConfigured(const PtyPair& pty) {
    PortHandle port = OpenDevice(pty.slavePath());
    if (port == INVALID_HANDLE_VALUE) return port;
    ConfigurePort(port);
    pty.Drain();
    return port;
}

// The whole catalogue, the three LED levels the checksum table names, and a
// value wider than its field.
struct FrameCase {
    const char* name;
    std::string (*send)(PortHandle);  // sends through SendCommand; returns the expected body
    const char* frame;
};

const FrameCase kFrames[] = {
    {"handshake", [](PortHandle p) { SendCommand(p, "$ACV"); return std::string("$ACV"); }, "$ACV*54\r"},
    {"start", [](PortHandle p) { SendCommand(p, "$ACS%04X", 100); return std::string("$ACS0064"); }, "$ACS0064*53\r"},
    {"stop", [](PortHandle p) { SendCommand(p, "$ACT"); return std::string("$ACT"); }, "$ACT*56\r"},
    {"led0", [](PortHandle p) { SendCommand(p, "$ACL%02X", 0); return std::string("$ACL00"); }, "$ACL00*4E\r"},
    {"led128", [](PortHandle p) { SendCommand(p, "$ACL%02X", 128); return std::string("$ACL80"); }, "$ACL80*46\r"},
    {"led255", [](PortHandle p) { SendCommand(p, "$ACL%02X", 255); return std::string("$ACLFF"); }, "$ACLFF*4E\r"},
    {"write-reset-values",
     [](PortHandle p) {
         SendCommand(p, "$ACW%02X,%02X,%02X,%02X,%04X,%04X,%04X,%04X", 15, 15, 15, 15, 1023, 1023, 1023, 1023);
         return std::string("$ACW0F,0F,0F,0F,03FF,03FF,03FF,03FF");
     },
     "$ACW0F,0F,0F,0F,03FF,03FF,03FF,03FF*79\r"},
    {"write-wide-cap",
     [](PortHandle p) {
         SendCommand(p, "$ACW%02X,%02X,%02X,%02X,%04X,%04X,%04X,%04X", 300, 15, 15, 15, 1023, 1023, 1023, 1023);
         return std::string("$ACW12C,0F,0F,0F,03FF,03FF,03FF,03FF");
     },
     "$ACW12C,0F,0F,0F,03FF,03FF,03FF,03FF*4F\r"},
    {"read", [](PortHandle p) { SendCommand(p, "$ACR"); return std::string("$ACR"); }, "$ACR*50\r"},
    {"reset", [](PortHandle p) { SendCommand(p, "$ACH"); return std::string("$ACH"); }, "$ACH*4A\r"},
    {"offset-off", [](PortHandle p) { SendCommand(p, "$ACO00"); return std::string("$ACO00"); }, "$ACO00*4D\r"},
    {"offset-on", [](PortHandle p) { SendCommand(p, "$ACO01"); return std::string("$ACO01"); }, "$ACO01*4C\r"},
};

TEST(Framing, EveryCatalogueFrameReachesTheBoardAsExactBytes) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PortHandle port = OpenConfigured(pty);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    for (const auto& c : kFrames) {
        SCOPED_TRACE(c.name);
        c.send(port);
        const std::string expected = c.frame;
        EXPECT_EQ(pty.Receive(expected.size()), expected);
        EXPECT_EQ(pty.Drain(), "");  // nothing after the carriage return, no line feed
    }
    ClosePort(port);
}

TEST(Framing, BodyAndTrailerAreTwoWrites) {
    // A packet socket keeps each write apart, so the reader sees the writes.
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
    for (const auto& c : kFrames) {
        SCOPED_TRACE(c.name);
        const std::string body = c.send(sv[0]);
        const std::string frame = c.frame;
        char buf[2048];
        const ssize_t first = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT);
        ASSERT_GT(first, 0);
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(first)), body);
        const ssize_t second = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT);
        ASSERT_EQ(second, 4);
        EXPECT_EQ(std::string(buf, 4), frame.substr(body.size()));
        EXPECT_EQ(recv(sv[1], buf, sizeof buf, MSG_DONTWAIT), -1);  // and nothing more
    }
    close(sv[0]);
    close(sv[1]);
}

TEST(Framing, BodyThatDoesNotFitIsNotSentAtAll) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PortHandle port = OpenConfigured(pty);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);

    const std::string longest = "$AC" + std::string(kCommandBufferSize - 4, 'Z');  // 1023 characters
    EXPECT_TRUE(SendCommand(port, "%s", longest.c_str()));
    const std::string frame = longest + FrameTrailer(longest);
    EXPECT_EQ(pty.Receive(frame.size()), frame);

    EXPECT_FALSE(SendCommand(port, "%sZ", longest.c_str()));
    EXPECT_FALSE(FormatFrame("%sZ", longest.c_str()).has_value());
    ASSERT_TRUE(SendCommand(port, "$ACT"));  // the next frame arrives alone
    EXPECT_EQ(pty.Receive(8), "$ACT*56\r");
    ClosePort(port);
}

// A body that the line would not take is not followed by its trailer, which
// would stall a dead line a second time (and complete a frame of pieces on one
// that comes back).
TEST(Framing, NoTrailerAfterABodyThatFailed) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PortHandle port = OpenConfigured(pty);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // Nobody reads at the board's end: fill the line until it has taken
    // nothing for a while (the terminal moves bytes on in steps).
    const std::string filler(4096, 'F');
    std::size_t filled = 0;
    for (;;) {
        const ssize_t n = ::write(port, filler.data(), filler.size());
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p{port, POLLOUT, 0};
        if (::poll(&p, 1, 200) == 0) break;
    }
    ASSERT_GT(filled, 0u);

    auto sending = std::async(std::launch::async, [&] { return SendCommand(port, "$ACV"); });
    // The body gives up after the write stall limit (2 s); a trailer written
    // after it would still be waiting at 3 s, and go out once the line drains.
    EXPECT_EQ(sending.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    std::string arrived = pty.Drain();
    EXPECT_FALSE(sending.get());
    arrived += pty.Drain();
    EXPECT_EQ(arrived.size(), filled);
    EXPECT_EQ(arrived.find_first_not_of('F'), std::string::npos) << arrived.substr(arrived.find_first_not_of('F'));
    ClosePort(port);
}

}  // namespace
}  // namespace velk
