// SPDX-License-Identifier: MIT
// Files of user names, passwords and tokens, which stay off the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velk::cli {

// The file's lines (without line ends); nullopt after saying why it is not
// taken: it cannot be read, or (as ssh refuses such a key) its group or
// others may read or write it.
std::optional<std::vector<std::string>> ReadSecretFile(const std::string& file);

}  // namespace velk::cli
