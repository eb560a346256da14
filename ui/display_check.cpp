// SPDX-License-Identifier: MIT
// Whether the display that Qt would use is there (X11, Wayland).
#include "ui/command_line.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace velk {

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

bool WaylandReachable()
{
    const std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    // An absolute WAYLAND_DISPLAY is used as is; a bare name is joined to XDG_RUNTIME_DIR.
    const std::string path = name[0] == '/' ? name : Env("XDG_RUNTIME_DIR") + "/" + name;
    sockaddr_un addr{};
    // The path and its terminating null must fit sun_path; a longer one counts as unreachable
    // rather than being cut short.
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connecting is the whole test; the socket is closed whether or not it succeeded.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

bool XReachable()
{
    if (Env("DISPLAY").empty()) return false;
    // A null display name makes xcb read DISPLAY; the connection object comes back even on
    // failure, so it is checked for an error and disconnected either way.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
}

}  // namespace

bool DisplayReachable()
{
    const std::string platform = Env("QT_QPA_PLATFORM");
    // Only the first platform named counts, cut at ':' or ';': "wayland;xcb" gives "wayland",
    // "xcb:opt" gives "xcb".
    const std::string first = platform.substr(0, platform.find_first_of(":;"));
    // A platform other than xcb or one starting with wayland is not checked and counts as
    // reachable.
    if (!first.empty() && first != "xcb" && first.rfind("wayland", 0) != 0) return true;
    if (first == "xcb") return XReachable();
    if (!first.empty()) return WaylandReachable();
    // With no platform set, either display will do; Wayland is tried first.
    return WaylandReachable() || XReachable();
}

}  // namespace velk
