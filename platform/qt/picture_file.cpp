// SPDX-License-Identifier: MIT
#include "platform/picture_file.h"

#include <QImageWriter>

#include "platform/qt/handles.h"

namespace velk {

bool SavePicturePng(const Bitmap& picture, const std::string& path, std::string* reason)
{
    QImageWriter writer(QString::fromStdString(path), "png");
    if (writer.write(ImageOf(picture))) return true;
    if (reason != nullptr) *reason = writer.errorString().toStdString();
    return false;
}

}  // namespace velk
