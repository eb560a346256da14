// SPDX-License-Identifier: MIT
#include "sensor/record_file.h"

#include <cerrno>
#include <cstring>

namespace velk {

namespace {

// The file's first line, its line feed included; at most a little more than
// the length looked for.
std::string FirstLine(const std::string& path, std::size_t longest)
{
    std::string line;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        // Stops at a line feed, at end of file, or after longest+1 characters: with the
        // 4-character header "a,b\n", a first line "a,b,c\n" comes back as "a,b,c", which does not
        // match.
        for (int c; line.size() <= longest && (c = std::fgetc(in)) != EOF;) {
            line += static_cast<char>(c);
            if (c == '\n') break;
        }
        std::fclose(in);
    }
    return line;
}

}  // namespace

std::FILE* OpenRecordFile(const std::string& path, RecordFileMode mode, bool* empty, std::string* reason,
                          std::string_view header)
{
    // "wb" truncates, so Replace always starts empty and the header check below never applies to
    // it.
    std::FILE* file = std::fopen(path.c_str(), mode == RecordFileMode::Append ? "ab" : "wb");
    if (file == nullptr) {
        if (reason != nullptr) *reason = std::strerror(errno);
        return nullptr;
    }
    // Where an append starts is the system's to say until the first write.
    std::fseek(file, 0, SEEK_END);
    // ftell gives -1 on failure, which is counted as empty here.
    const bool nothing = std::ftell(file) <= 0;
    if (empty != nullptr) *empty = nothing;
    // The first line is read through a second handle opened on the path, because the append handle
    // only writes.
    if (!nothing && !header.empty() && FirstLine(path, header.size()) != header) {
        std::fclose(file);
        if (reason != nullptr) *reason = kOtherColumns;
        return nullptr;
    }
    return file;
}

CsvRecordFile::~CsvRecordFile() { Close(); }

bool CsvRecordFile::Open(const std::string& path, std::string* reason, bool withCalibration)
{
    Close();
    bool empty = true;
    // The header compared against names only the calibration's columns, never a board or a spread.
    std::FILE* file = OpenRecordFile(path, RecordFileMode::Append, &empty, reason, CsvHeader(withCalibration));
    if (file == nullptr) return false;
    file_ = file;
    // The writer puts the header only into an empty file; file_ stays owned here and is closed
    // only by Close.
    writer_ = std::make_unique<CsvWriter>(file_, empty, withCalibration);
    path_ = path;
    withCalibration_ = withCalibration;
    return true;
}

bool CsvRecordFile::Write(const ReadingRecord& record, std::string* reason)
{
    if (writer_ == nullptr) return false;
    // Every line with as many fields as the header names.
    bool written = false;
    // A record of the other shape is reshaped: an empty CalibratedFields adds the "false" row, and
    // a reset drops calibrated fields the header does not name.
    if (withCalibration_ != record.calibration.has_value()) {
        ReadingRecord shaped = record;
        if (withCalibration_) shaped.calibration = CalibratedFields{};
        else shaped.calibration.reset();
        written = writer_->Write(shaped);
    } else {
        written = writer_->Write(record);
    }
    if (written) return true;
    // The reason is read before Close destroys the writer that holds it.
    if (reason != nullptr) *reason = writer_->ErrorText();
    Close();
    return false;
}

bool CsvRecordFile::Close(std::string* reason)
{
    if (file_ == nullptr) return true;
    // The writer goes before fclose, so it never holds a closed stream.
    writer_.reset();
    const bool ok = std::fclose(file_) == 0;
    if (!ok && reason != nullptr) *reason = std::strerror(errno);
    file_ = nullptr;
    return ok;
}

}  // namespace velk
