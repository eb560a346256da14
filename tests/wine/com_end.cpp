// SPDX-License-Identifier: MIT
// velk-com-end: the Linux side of COM ports that Windows tests open under
// Wine. For each name given it opens a pseudo-terminal, links DIR/NAME (a
// prefix's dosdevices/comN) to its terminal end and plays the far end there,
// driven by the test through the line itself, one command per line:
//   S<hex>         send these bytes now
//   R<n>           take the next n bytes as data and answer "R<n>,<fnv1a32 hex>\n"
//   T              answer "T<speed>,<data bits>,<parity>,<stop bits>,<rts/cts>,
//                  <xon/xoff out>,<xon/xoff in>\n": the line as set on this side
//   H              hang up: the link is moved to a fresh terminal first, so
//                  the next opener finds a working port, then the old one closes
// Anything else is ignored. With --daemon it returns once every link is in
// place and writes the server's pid to the file given.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};
int g_stopPipe[2] = {-1, -1};

extern "C" void OnSignal(int) {
    g_stop = true;
    const char byte = 1;
    (void)!::write(g_stopPipe[1], &byte, 1);
}

struct Terminal {
    int master = -1;
    int slave = -1;  // held open and raw, so the line keeps its settings between openers
    std::string path;
};

bool OpenTerminal(Terminal& t) {
    t.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t.master < 0 || ::grantpt(t.master) != 0 || ::unlockpt(t.master) != 0) return false;
    char name[128];
    if (::ptsname_r(t.master, name, sizeof name) != 0) return false;
    t.path = name;
    t.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t.slave < 0) return false;
    termios tio{};
    if (::tcgetattr(t.slave, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    return ::tcsetattr(t.slave, TCSANOW, &tio) == 0;
}

void CloseTerminal(Terminal& t) {
    if (t.slave >= 0) ::close(t.slave);
    if (t.master >= 0) ::close(t.master);
    t = Terminal{};
}

// Replaces the link in one step: an opener sees the old terminal or the new.
bool Link(const std::string& link, const std::string& target) {
    const std::string temp = link + ".new";
    ::unlink(temp.c_str());
    return ::symlink(target.c_str(), temp.c_str()) == 0 && ::rename(temp.c_str(), link.c_str()) == 0;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

std::uint32_t Fnv1a(const std::string& bytes) {
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : bytes) h = (h ^ c) * 16777619u;
    return h;
}

class Port {
public:
    explicit Port(std::string link) : link_(std::move(link)) {}

    bool Open() { return OpenTerminal(t_) && Link(link_, t_.path); }
    const std::string& link() const { return link_; }

    void Serve() {
        std::string command;
        std::string data;
        std::size_t dataWanted = 0;
        while (!g_stop) {
            pollfd p[2] = {{t_.master, POLLIN, 0}, {g_stopPipe[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (p[1].revents != 0) return;
            char buf[4096];
            const ssize_t n = ::read(t_.master, buf, sizeof buf);
            if (n <= 0) {
                // EIO while nobody holds the terminal end is normal; wait for
                // the next opener rather than spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buf[i];
                if (dataWanted > 0) {
                    data += c;
                    if (data.size() == dataWanted) {
                        char answer[64];
                        std::snprintf(answer, sizeof answer, "R%zu,%08x\n", dataWanted, Fnv1a(data));
                        WriteAll(t_.master, answer);
                        data.clear();
                        dataWanted = 0;
                    }
                    continue;
                }
                if (c == '\n' || c == '\r') {
                    if (!command.empty()) Run(command, dataWanted);
                    command.clear();
                } else {
                    command += c;
                }
            }
        }
    }

    void Close() {
        CloseTerminal(t_);
        ::unlink(link_.c_str());
    }

private:
    void Run(const std::string& command, std::size_t& dataWanted) {
        switch (command[0]) {
        case 'S':
            WriteAll(t_.master, FromHex(command.substr(1)));
            break;
        case 'R':
            dataWanted = static_cast<std::size_t>(std::strtoul(command.c_str() + 1, nullptr, 10));
            break;
        case 'T': {
            termios tio{};
            if (::tcgetattr(t_.slave, &tio) != 0) break;
            const speed_t speed = ::cfgetospeed(&tio);
            const int bits = (tio.c_cflag & CSIZE) == CS8 ? 8 : (tio.c_cflag & CSIZE) == CS7 ? 7 : 0;
            char answer[96];
            std::snprintf(answer, sizeof answer, "T%d,%d,%d,%d,%d,%d,%d\n", speed == B38400 ? 38400 : static_cast<int>(speed),
                          bits, (tio.c_cflag & PARENB) != 0, (tio.c_cflag & CSTOPB) != 0 ? 2 : 1,
                          (tio.c_cflag & CRTSCTS) != 0, (tio.c_iflag & IXON) != 0, (tio.c_iflag & IXOFF) != 0);
            WriteAll(t_.master, answer);
            break;
        }
        case 'H': {
            Terminal fresh;
            if (!OpenTerminal(fresh) || !Link(link_, fresh.path)) {
                CloseTerminal(fresh);
                break;
            }
            CloseTerminal(t_);
            t_ = fresh;
            break;
        }
        default:
            break;
        }
    }

    std::string link_;
    Terminal t_;
};

int Usage() {
    std::fprintf(stderr, "usage: velk-com-end [--daemon PIDFILE] DIR NAME...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    std::string pidFile;
    if (arg < argc && std::string(argv[arg]) == "--daemon") {
        if (arg + 1 >= argc) return Usage();
        pidFile = argv[arg + 1];
        arg += 2;
    }
    if (argc - arg < 2) return Usage();
    const std::filesystem::path dir = argv[arg++];

    int ready[2] = {-1, -1};
    if (!pidFile.empty()) {
        if (::pipe(ready) != 0) return 1;
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child > 0) {
            // Returns when the server has every link in place, or has failed.
            ::close(ready[1]);
            char ok = 0;
            const bool up = ::read(ready[0], &ok, 1) == 1 && ok == 1;
            if (!up) return 1;
            std::FILE* f = std::fopen(pidFile.c_str(), "w");
            if (f == nullptr) return 1;
            std::fprintf(f, "%d\n", static_cast<int>(child));
            std::fclose(f);
            return 0;
        }
        ::close(ready[0]);
        ::setsid();
    }

    if (::pipe2(g_stopPipe, O_CLOEXEC) != 0) return 1;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<Port> ports;
    for (; arg < argc; ++arg) ports.emplace_back((dir / argv[arg]).string());
    for (auto& port : ports) {
        if (!port.Open()) {
            std::fprintf(stderr, "velk-com-end: cannot make %s: %s\n", port.link().c_str(), std::strerror(errno));
            return 1;
        }
    }
    if (ready[1] >= 0) {
        const char ok = 1;
        (void)!::write(ready[1], &ok, 1);
        ::close(ready[1]);
        // Nothing more to say on the caller's terminal.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::close(null);
        }
    }
    std::vector<std::thread> threads;
    for (auto& port : ports) threads.emplace_back([&port] { port.Serve(); });
    for (auto& t : threads) t.join();
    for (auto& port : ports) port.Close();
    return 0;
}
