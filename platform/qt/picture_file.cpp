// SPDX-License-Identifier: MIT
#include "platform/picture_file.h"

#include <QImageWriter>

#include "platform/canvas.h"
#include "platform/qt/handles.h"

namespace velk {

namespace {

// The format is named outright, so the file is PNG whatever the path's extension. The reason is
// written only on failure and only when a place for it is given.
bool Save(const QImage& image, const std::string& path, std::string* reason)
{
    QImageWriter writer(QString::fromStdString(path), "png");
    if (writer.write(image)) return true;
    if (reason != nullptr) *reason = writer.errorString().toStdString();
    return false;
}

}  // namespace

// Both overloads turn their picture into a QImage with ImageOf and share one writer.
bool SavePicturePng(const Bitmap& picture, const std::string& path, std::string* reason)
{
    return Save(ImageOf(picture), path, reason);
}

bool SavePicturePng(const Surface& picture, const std::string& path, std::string* reason)
{
    return Save(ImageOf(picture), path, reason);
}

}  // namespace velk
