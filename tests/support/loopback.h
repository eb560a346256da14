// SPDX-License-Identifier: MIT
// For tests that start a real server of their own on loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace velk::test {

// A loopback port nobody listens on now.
inline int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// A server's program on PATH or in the system's sbin directories, where
// Debian puts daemons outside a user's PATH; empty when it is not installed.
inline std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(std::string(path != nullptr ? path : "/usr/bin") + ":/usr/sbin:/usr/local/sbin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (const std::filesystem::path p = std::filesystem::path(dir) / name; !dir.empty() && ::access(p.c_str(), X_OK) == 0)
            return p;
    return {};
}

}  // namespace velk::test
