// SPDX-License-Identifier: MIT
#include "cli/secrets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sys/stat.h>

namespace velk::cli {

std::optional<std::vector<std::string>> ReadSecretFile(const std::string& file)
{
    // The file is opened before its mode is checked, so a missing or unreadable file is reported
    // with errno's reason.
    std::ifstream in(file);
    if (!in) {
        std::cerr << "velk-cli: " << file << ": " << std::strerror(errno) << "\n";
        return std::nullopt;
    }
#ifndef _WIN32
    struct stat st{};
    // Any group or other permission bit refuses the file; for example, mode 0640 is reported as
    // "0640 are too open". A failed stat is not refused.
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        std::cerr << "velk-cli: " << file << ": permissions " << mode
                  << " are too open: others may read the password in it (chmod 600 " << file << ")\n";
        return std::nullopt;
    }
#endif
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // A trailing '\r' is dropped so CRLF files read the same as LF files; empty lines are
        // kept.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace velk::cli
