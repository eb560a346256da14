// SPDX-License-Identifier: MIT
#include "platform/qt/handles.h"

#include <QPixmap>

namespace velk {

QIcon IconOf(const HICON& icon)
{
    if (icon.IsNull()) return {};
    const QImage image = ImageOf(*icon.pixels, true);
    QIcon made;
    made.addPixmap(QPixmap::fromImage(image));
    for (int scale : {2, 3, 4})
        made.addPixmap(
            QPixmap::fromImage(image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    return made;
}

}  // namespace velk
