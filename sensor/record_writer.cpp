// SPDX-License-Identifier: MIT
#include "sensor/record_writer.h"

#include <cerrno>
#include <cstring>

namespace velk {

std::string RecordWriter::ErrorText() const { return error_ == 0 ? std::string() : std::strerror(error_); }

bool RecordWriter::Put(std::string_view text)
{
    if (error_ != 0) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

}  // namespace velk
