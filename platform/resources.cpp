// SPDX-License-Identifier: MIT
#include "platform/resources.h"

#include <QPixmap>

#include "res/pictures.h"
#include "res/resource.h"
#include "res/templates.h"

namespace velk {

HICON LoadIcon(int id)
{
    if (id != IDR_MAINFRAME) return {};
    const QImage image = MakeIcon128();
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image));
    // Larger sizes by whole pixels, so the stripes stay sharp.
    for (int scale : {2, 3, 4})
        icon.addPixmap(QPixmap::fromImage(image.scaled(image.size() * scale, Qt::IgnoreAspectRatio,
                                                       Qt::FastTransformation)));
    return icon;
}

QImage LoadBitmap(int id)
{
    if (id != IDB_CHART) return {};
    static const QImage chart = MakeChartPicture();  // made once
    return chart;
}

std::string LoadString(int id)
{
    const char* text = FindStringResource(id);
    return text != nullptr ? text : "";
}

}  // namespace velk
