// SPDX-License-Identifier: MIT
#include "res/register_resources.h"

#include <QIcon>
#include <QPixmap>

#include "platform/resources.h"
#include "res/pictures.h"
#include "res/resource.h"
#include "res/templates.h"

namespace velk {

namespace {

HICON MakeProgramIcon()
{
    const QImage image = MakeIcon128();
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image));
    // Larger sizes by whole pixels, so the stripes stay sharp.
    for (int scale : {2, 3, 4})
        icon.addPixmap(QPixmap::fromImage(image.scaled(image.size() * scale, Qt::IgnoreAspectRatio,
                                                       Qt::FastTransformation)));
    return icon;
}

}  // namespace

void RegisterResources()
{
    for (const DialogTemplate* t : DialogTemplates()) RegisterDialogTemplate(*t);
    for (const StringResource& s : StringTable()) RegisterString(s.id, s.text);
    RegisterIcon(IDR_MAINFRAME, MakeProgramIcon);
    RegisterBitmap(IDB_CHART, MakeChartPicture);
}

}  // namespace velk
