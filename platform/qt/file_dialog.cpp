// SPDX-License-Identifier: MIT
#include "platform/file_dialog.h"
#include "platform/qt/handles.h"
#include "platform/system_dialogs.h"

#include <QFileDialog>

namespace velk {

std::optional<std::string> AskSystemFileName(const FileDialogRequest& request)
{
    QFileDialog dialog(Widget(request.owner), QString::fromStdString(request.caption));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.filter.empty()) dialog.setNameFilter(QString::fromStdString(request.filter));
    if (!request.defaultSuffix.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    if (request.save && !request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace velk
