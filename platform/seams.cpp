// SPDX-License-Identifier: MIT
// The seams through which every message box and file dialog goes.
#include "platform/system_dialogs.h"

namespace velk {

namespace {

MessageBoxSeam& BoxSeam()
{
    static MessageBoxSeam seam;
    return seam;
}

FileDialogSeam& FileSeam()
{
    static FileDialogSeam seam;
    return seam;
}

}  // namespace

// The previous seam is returned so that the caller can put it back later.
MessageBoxSeam SetMessageBoxSeam(MessageBoxSeam seam)
{
    const MessageBoxSeam previous = BoxSeam();
    BoxSeam() = seam;
    return previous;
}

int ShowMessageBox(const MessageBoxRequest& request)
{
    // A null handler falls back to the system message box; otherwise the handler gets the seam's
    // context as it was set.
    const MessageBoxSeam seam = BoxSeam();
    if (seam.handler != nullptr) return seam.handler(request, seam.context);
    return ShowSystemMessageBox(request);
}

FileDialogSeam SetFileDialogSeam(FileDialogSeam seam)
{
    const FileDialogSeam previous = FileSeam();
    FileSeam() = seam;
    return previous;
}

std::optional<std::string> AskFileName(const FileDialogRequest& request)
{
    const FileDialogSeam seam = FileSeam();
    // As with message boxes, a null handler means the system file dialog is shown.
    if (seam.handler != nullptr) return seam.handler(request, seam.context);
    return AskSystemFileName(request);
}

}  // namespace velk
