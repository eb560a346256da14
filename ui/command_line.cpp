// SPDX-License-Identifier: MIT
#include "ui/command_line.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "res/version.h"

namespace velk {

namespace {

constexpr const char kUsage[] =
    "Usage: velk [OPTION]\n"
    "Evaluates a four-channel colour sensor (red, green, blue, clear) on a board\n"
    "attached to a serial port. The window needs a display (DISPLAY or\n"
    "WAYLAND_DISPLAY).\n"
    "\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n";

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

bool WaylandReachable()
{
    const std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    const std::string path = name[0] == '/' ? name : Env("XDG_RUNTIME_DIR") + "/" + name;
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

bool XReachable()
{
    if (Env("DISPLAY").empty()) return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    if (argc <= 1) return std::nullopt;
    const std::string arg = argv[1];
    if (argc == 2 && (arg == "--help" || arg == "-h")) {
        out << kUsage;
        return 0;
    }
    if (argc == 2 && arg == "--version") {
        out << "velk " << kVersionRecord.fileVersion << "\n";
        return 0;
    }
    err << "velk: unrecognised argument '" << (argc == 2 ? arg : std::string(argv[argc - 1])) << "'\n" << kUsage;
    return 2;
}

bool DisplayReachable()
{
    const std::string platform = Env("QT_QPA_PLATFORM");
    const std::string first = platform.substr(0, platform.find_first_of(":;"));
    if (!first.empty() && first != "xcb" && first.rfind("wayland", 0) != 0) return true;
    if (first == "xcb") return XReachable();
    if (!first.empty()) return WaylandReachable();
    return WaylandReachable() || XReachable();
}

}  // namespace velk
