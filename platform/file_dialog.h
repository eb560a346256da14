// SPDX-License-Identifier: MIT
// File dialogs: one seam through which every file name is asked, so that
// tests can answer them (as message boxes are answered, message_box.h).
#pragma once

#include <optional>
#include <string>

#include "platform/win_defs.h"

namespace velk {

struct FileDialogRequest {
    HWND owner = nullptr;
    bool save = true;              // a name to write (else one to read)
    bool confirmOverwrite = true;  // save only: false for a file that is appended to
    std::string caption;
    std::string filter;         // e.g. "CSV (*.csv)"
    std::string defaultSuffix;  // added to a name typed without one, e.g. "csv"
};
// nullopt when the operator cancelled.
using FileDialogHandler = std::optional<std::string> (*)(const FileDialogRequest&, void* context);
struct FileDialogSeam {
    FileDialogHandler handler = nullptr;
    void* context = nullptr;
};
// Replaces what shows file dialogs; returns the previous seam. A seam without
// handler restores the real dialog.
FileDialogSeam SetFileDialogSeam(FileDialogSeam seam);
std::optional<std::string> AskFileName(const FileDialogRequest& request);

}  // namespace velk
