// SPDX-License-Identifier: MIT
// Other holders of a terminal, the UUCP lock, and the line settings given back
// at close: each against real pseudo-terminals held by real other processes.
#include "device/port_claim.h"
#include "device/serial_port.h"

#include "tests/support/pty_pair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::PtyPair;

// Another process that does `hold` (opening what it must hold), reports a
// line back, and keeps everything open until Release().
class OtherProcess {
public:
    explicit OtherProcess(const std::function<std::string()>& hold) {
        int report[2], stay[2];
        if (::pipe(report) != 0 || ::pipe(stay) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            ::close(stay[1]);
            const std::string line = hold() + "\n";
            if (::write(report[1], line.data(), line.size()) < 0) _exit(3);
            ::close(report[1]);
            char c;
            while (::read(stay[0], &c, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        ::close(report[1]);
        ::close(stay[0]);
        stay_ = stay[1];
        char buf[256];
        for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) said_.append(buf, static_cast<std::size_t>(n));
        ::close(report[0]);
        if (!said_.empty()) said_.pop_back();
    }
    ~OtherProcess() { Release(); }

    pid_t pid() const { return pid_; }
    const std::string& said() const { return said_; }  // what hold() returned

    void Release() {
        if (stay_ >= 0) ::close(stay_);
        stay_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stay_ = -1;
    std::string said_;
};

// Settings nobody would choose for the board: they must come back unchanged.
termios OddSettings(int fd) {
    termios t{};
    ::tcgetattr(fd, &t);
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_cc[VMIN] = 1;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcgetattr(fd, &t);
    return t;
}

void ExpectSameSettings(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(cfgetispeed(&a), cfgetispeed(&b));
    EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
    EXPECT_EQ(0, std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PortClaimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.ok());
        locks_ = fs::path(::testing::TempDir()) / ("velk-locks-" + std::to_string(::getpid()));
        fs::remove_all(locks_);
        fs::create_directories(locks_);
        ::setenv("VELK_LOCK_DIR", locks_.c_str(), 1);
        // The test's own view of the terminal: a descriptor of this process
        // is never a competitor.
        view_ = ::open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(view_, 0);
        found_ = OddSettings(view_);
    }
    void TearDown() override {
        if (view_ >= 0) ::close(view_);
        ::unsetenv("VELK_LOCK_DIR");
        fs::remove_all(locks_);
    }

    fs::path LockFile() const { return locks_ / LockFileName(pty_.slavePath()); }

    termios Now() const {
        termios t{};
        ::tcgetattr(view_, &t);
        return t;
    }

    // The far end saw nothing and the settings are as found.
    void ExpectUntouched() {
        EXPECT_EQ(pty_.Drain(), "");
        ExpectSameSettings(Now(), found_);
    }

    PtyPair pty_;
    fs::path locks_;
    int view_ = -1;
    termios found_{};
};

TEST_F(PortClaimTest, ATerminalAnotherProgramHasOpenIsNotTouched) {
    const std::string path = pty_.slavePath();
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "held exclusively (TIOCEXCL), which root may pass" : "held plainly");
        OtherProcess shell([&] {
            ::close(pty_.master());  // a terminal program on the terminal end only, not the far end
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);  // no flock, no lock file
            if (exclusive) ::ioctl(fd, TIOCEXCL);
            return std::to_string(fd);
        });
        ASSERT_GT(shell.pid(), 0);
        ASSERT_GE(std::atoi(shell.said().c_str()), 0);

        OpenError error;
        PortHandle port = OpenDevice(path, &error);
        EXPECT_EQ(port, INVALID_HANDLE_VALUE);
        EXPECT_EQ(error.category, OpenFailure::Busy);
        EXPECT_NE(error.reason.find(path), std::string::npos) << error.reason;
        // Root gets past TIOCEXCL and finds the holder; anyone else is
        // stopped by the open itself.
        if (!exclusive || ::geteuid() == 0) {
            EXPECT_NE(error.reason.find("pid " + std::to_string(shell.pid()) + ", by an open descriptor"),
                      std::string::npos)
                << error.reason;
        }
        ClosePort(port);
        ExpectUntouched();
        EXPECT_FALSE(fs::exists(LockFile()));

        // Gone, it leaves the exclusive flag on the terminal that the far end
        // keeps alive; with nobody else on it, the flag stops no one.
        shell.Release();
        port = OpenDevice(path, &error);
        EXPECT_NE(port, INVALID_HANDLE_VALUE) << error.reason;
        ClosePort(port);
    }
}

// A process that holds the master side is the board (velk-sim holds both
// sides); any other process on the terminal end is a competitor.
TEST_F(PortClaimTest, TheFarEndOfAPseudoTerminalIsTheDevice) {
    OtherProcess board([] {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return std::string();
        char name[128] = {};
        if (::ptsname_r(master, name, sizeof name) != 0) return std::string();
        (void)::open(name, O_RDWR | O_NOCTTY);  // and the terminal end too, as velk-sim does
        return std::string(name);
    });
    ASSERT_FALSE(board.said().empty());
    const std::string path = board.said();

    OpenError error;
    PortHandle port = OpenDevice(path, &error);
    EXPECT_NE(port, INVALID_HANDLE_VALUE) << error.reason;
    ClosePort(port);

    OtherProcess shell([&] { return std::to_string(::open(path.c_str(), O_RDWR | O_NOCTTY)); });
    ASSERT_GE(std::atoi(shell.said().c_str()), 0);
    EXPECT_EQ(OpenDevice(path, &error), INVALID_HANDLE_VALUE);
    EXPECT_EQ(error.category, OpenFailure::Busy);
    EXPECT_NE(error.reason.find("pid " + std::to_string(shell.pid())), std::string::npos) << error.reason;
}

TEST_F(PortClaimTest, UucpLocks) {
    // A process that is gone, for a stale lock.
    const pid_t gone = ::fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    OtherProcess holder([] { return std::string("holding"); });
    ASSERT_GT(holder.pid(), 0);
    const std::int32_t live = holder.pid();
    auto padded = [](pid_t pid) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%10d\n", static_cast<int>(pid));
        return std::string(buf);
    };

    const fs::path link = locks_ / "board";
    fs::create_symlink(pty_.slavePath(), link);
    struct Case {
        const char* what;
        std::string name;     // the lock file's
        std::string content;
        bool busy;
    } cases[] = {
        {"ten characters and a line feed", LockFileName(pty_.slavePath()), padded(live), true},
        {"a bare number and more lines", LockFileName(pty_.slavePath()), std::to_string(live) + "\nminicom\nop\n", true},
        {"four binary bytes", LockFileName(pty_.slavePath()), std::string(reinterpret_cast<const char*>(&live), 4), true},
        {"under the name of the link", "LCK..board", padded(live), true},
        {"a process that is gone", LockFileName(pty_.slavePath()), padded(gone), false},
        {"garbage", LockFileName(pty_.slavePath()), "not a pid\n", false},
        {"another device", "LCK..ttyS7", padded(live), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(locks_))
            if (e.path() != link) fs::remove(e.path());
        std::ofstream(locks_ / c.name, std::ios::binary) << c.content;

        OpenError error;
        PortHandle port = OpenDevice(c.what == std::string("under the name of the link") ? link.string() : pty_.slavePath(),
                                     &error);
        if (c.busy) {
            EXPECT_EQ(port, INVALID_HANDLE_VALUE);
            EXPECT_EQ(error.category, OpenFailure::Busy);
            EXPECT_NE(error.reason.find("pid " + std::to_string(live) + ", by a lock file"), std::string::npos)
                << error.reason;
            EXPECT_EQ(ReadFile(locks_ / c.name), c.content);  // someone else's lock stays
            ExpectUntouched();
            continue;
        }
        ASSERT_NE(port, INVALID_HANDLE_VALUE) << error.reason;
        // Ours while we hold the port, in the common form, and gone after.
        EXPECT_EQ(ReadFile(LockFile()), padded(::getpid()));
        ClosePort(port);
        EXPECT_FALSE(fs::exists(LockFile()));
        if (c.name != LockFileName(pty_.slavePath())) {
            EXPECT_EQ(ReadFile(locks_ / c.name), c.content);
        }
    }
    for (const auto& e : fs::directory_iterator(locks_))
        EXPECT_TRUE(e.path() == link || e.path().filename().string().starts_with("LCK..ttyS")) << e.path();
}

TEST_F(PortClaimTest, LockFileNames) {
    EXPECT_EQ(LockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
    EXPECT_EQ(LockFileName("/dev/pts/3"), "LCK..pts_3");
    EXPECT_EQ(LockFileName("/tmp/velk-board"), "LCK..velk-board");
    EXPECT_EQ(ReadLockPid("      1234\n"), 1234);
    EXPECT_EQ(ReadLockPid("1234\nqt\n"), 1234);
    EXPECT_EQ(ReadLockPid(""), std::nullopt);
    EXPECT_EQ(ReadLockPid("12ab\n"), std::nullopt);
    EXPECT_EQ(ReadLockPid("-5\n"), std::nullopt);
    EXPECT_EQ(ReadLockPid("99999999999999\n"), std::nullopt);
}

// Whatever ends the use of the port, the line goes back as it was found and
// the lock goes.
TEST_F(PortClaimTest, LineSettingsComeBackAtEveryClose) {
    const std::string path = pty_.slavePath();
    {
        SCOPED_TRACE("closed after use");
        PortHandle port = OpenDevice(path);
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        ConfigurePort(port);
        EXPECT_EQ(cfgetospeed(&found_), static_cast<speed_t>(B9600));
        termios raw = Now();
        EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B38400));
        ASSERT_EQ(WriteBytes(port, "$ACT*56\r", 8), 8);
        ClosePort(port);
        EXPECT_EQ(pty_.Receive(8), "$ACT*56\r");  // the last command was not cut off
        ExpectSameSettings(Now(), found_);
        EXPECT_FALSE(fs::exists(LockFile()));
    }
    {
        SCOPED_TRACE("the program ends without closing");
        const pid_t child = ::fork();
        if (child == 0) {
            const PortHandle port = OpenDevice(path);
            if (port == INVALID_HANDLE_VALUE) _exit(2);
            ConfigurePort(port);
            std::exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        ExpectSameSettings(Now(), found_);
        EXPECT_FALSE(fs::exists(LockFile()));
    }
}

}  // namespace
}  // namespace velk
