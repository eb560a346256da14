// SPDX-License-Identifier: MIT
#include "sensor/record_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velk {

RecordWriter::RecordWriter(std::FILE* out) : out_(out), fd_(fileno(out)) {}

std::string RecordWriter::ErrorText() const { return error_ == 0 ? std::string() : std::strerror(error_); }

// A record is flushed as it is written: one write() of the whole record
// rather than the stream's buffer and its flush, once whatever was put in
// that buffer before the first record has gone out.
[[gnu::hot]] bool RecordWriter::Put(std::string_view text)
{
    if (error_ != 0) return false;
    errno = 0;
    if (!flushedBefore_) {
        if (std::fflush(out_) != 0) {
            error_ = errno != 0 ? errno : EIO;
            return false;
        }
        flushedBefore_ = true;
    }
    while (!text.empty()) {
#ifdef _WIN32
        const int chunk = static_cast<int>(std::min<std::size_t>(text.size(), 1u << 30));
        const int n = ::_write(fd_, text.data(), static_cast<unsigned>(chunk));
#else
        const ssize_t n = ::write(fd_, text.data(), text.size());
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno != 0 ? errno : EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace velk
