// SPDX-License-Identifier: MIT
#include "sensor/record_file.h"

#include <cerrno>
#include <cstring>

namespace velk {

CsvRecordFile::~CsvRecordFile() { Close(); }

bool CsvRecordFile::Open(const std::string& path, std::string* reason)
{
    Close();
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        if (reason != nullptr) *reason = std::strerror(errno);
        return false;
    }
    // Appending: a file that has records has its header already.
    std::fseek(file, 0, SEEK_END);
    const bool empty = std::ftell(file) <= 0;
    file_ = file;
    writer_ = std::make_unique<CsvWriter>(file_, empty);
    path_ = path;
    return true;
}

bool CsvRecordFile::Write(const ReadingRecord& record, std::string* reason)
{
    if (writer_ == nullptr) return false;
    if (writer_->Write(record)) return true;
    if (reason != nullptr) *reason = writer_->ErrorText();
    Close();
    return false;
}

bool CsvRecordFile::Close(std::string* reason)
{
    if (file_ == nullptr) return true;
    writer_.reset();
    const bool ok = std::fclose(file_) == 0;
    if (!ok && reason != nullptr) *reason = std::strerror(errno);
    file_ = nullptr;
    return ok;
}

}  // namespace velk
