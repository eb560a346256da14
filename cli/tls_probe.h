// SPDX-License-Identifier: MIT
// Why a TLS handshake fails, in words: a client library says little more
// than that it failed, so velk-cli shakes hands once more itself, with the
// same trust and client certificate, and reads OpenSSL's verdict.
#pragma once

#include <string>

namespace velk::cli {

struct TlsFiles {
    std::string cafile, capath;  // both empty: the system's store
    std::string cert, key;       // a client certificate, or none
};

// Empty when the handshake with host:port succeeds (or nothing answers).
std::string TlsHandshakeProblem(const std::string& host, int port, const TlsFiles& files);

}  // namespace velk::cli
