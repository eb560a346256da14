// SPDX-License-Identifier: MIT
#include "cli/tls_probe.h"

#include <arpa/inet.h>
#include <memory>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace velk::cli {

namespace {

// Tries each address getaddrinfo returns for host and port, in order, and stops at the first that
// connects. Returns -1 if the name does not resolve or no address connects.
int Connect(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // Five-second send and receive timeouts bound how long connect and the handshake's reads
        // and writes can block on a peer that accepts but stays silent.
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Takes the earliest queued OpenSSL error and clears the rest of the queue, so a later call does
// not report a stale reason. Falls back to otherwise when the queue is empty or the code has no
// text.
std::string OpenSslError(const char* otherwise)
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    const char* reason = e != 0 ? ERR_reason_error_string(e) : nullptr;
    return reason != nullptr ? reason : otherwise;
}

}  // namespace

std::string TlsHandshakeProblem(const std::string& host, int port, const TlsFiles& files)
{
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    // Without a context there is nothing to probe, so the answer is the same as when nothing
    // answers.
    if (!ctx) return {};
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    // With neither cafile nor capath set, the system's default store is trusted. Otherwise only
    // the given locations are used, and an empty one is passed as null.
    const bool loaded = files.cafile.empty() && files.capath.empty()
                            ? SSL_CTX_set_default_verify_paths(ctx.get()) == 1
                            : SSL_CTX_load_verify_locations(ctx.get(), files.cafile.empty() ? nullptr : files.cafile.c_str(),
                                                            files.capath.empty() ? nullptr : files.capath.c_str()) == 1;
    if (!loaded) return "the CA certificates cannot be loaded: " + OpenSslError("unknown error");
    if (!files.cert.empty()) {
        if (SSL_CTX_use_certificate_chain_file(ctx.get(), files.cert.c_str()) != 1)
            return files.cert + ": not a certificate: " + OpenSslError("unknown error");
        // key is read only when cert is set. check_private_key fails when the key does not belong
        // to the loaded certificate.
        if (SSL_CTX_use_PrivateKey_file(ctx.get(), files.key.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ctx.get()) != 1)
            return files.key + ": not the certificate's key: " + OpenSslError("unknown error");
    }
    const int fd = Connect(host, port);
    // An unreachable host gives no handshake to explain, so the answer is empty rather than an
    // error text.
    if (fd < 0) return {};
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
    std::string problem;
    if (ssl && SSL_set_fd(ssl.get(), fd) == 1) {
        in6_addr ip{};
        // An IPv4 or IPv6 literal is checked against the certificate's IP addresses. A name is
        // checked as a host name and is also sent as SNI.
        const bool literal = ::inet_pton(AF_INET, host.c_str(), &ip) == 1 || ::inet_pton(AF_INET6, host.c_str(), &ip) == 1;
        if (literal) X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), host.c_str());
        else {
            SSL_set1_host(ssl.get(), host.c_str());
            SSL_set_tlsext_host_name(ssl.get(), host.c_str());
        }
        if (SSL_connect(ssl.get()) != 1) {
            // The verify result separates certificate rejections from other failures. X509_V_OK
            // means verification did not fail, so the reason comes from the error queue instead.
            const long verdict = SSL_get_verify_result(ssl.get());
            switch (verdict) {
            case X509_V_OK: problem = OpenSslError("the broker closed the connection during the handshake"); break;
            case X509_V_ERR_HOSTNAME_MISMATCH:
            case X509_V_ERR_IP_ADDRESS_MISMATCH:
                problem = "its certificate is not for " + host + " (" + X509_verify_cert_error_string(verdict) + ")";
                break;
            case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
                problem = std::string("its certificate is not signed by a trusted CA (") +
                          X509_verify_cert_error_string(verdict) + ")";
                break;
            default: problem = std::string("its certificate: ") + X509_verify_cert_error_string(verdict); break;
            }
        } else {
            SSL_shutdown(ssl.get());
        }
    }
    // Clears whatever this probe left queued, on success and failure alike, so it is not read
    // later as another call's reason.
    ERR_clear_error();
    ::close(fd);
    return problem;
}

}  // namespace velk::cli
