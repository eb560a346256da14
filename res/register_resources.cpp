// SPDX-License-Identifier: MIT
#include "res/register_resources.h"

#include "platform/qt/bitmap_image.h"
#include "platform/resources.h"
#include "res/pictures.h"
#include "res/resource.h"
#include "res/templates.h"

namespace velk {

void RegisterResources()
{
    for (const DialogTemplate* t : DialogTemplates()) RegisterDialogTemplate(*t);
    for (const StringResource& s : StringTable()) RegisterString(s.id, s.text);
    RegisterIcon(IDR_MAINFRAME, [] { return BitmapOf(MakeIcon128()); });
    RegisterBitmap(IDB_CHART, [] { return BitmapOf(MakeChartPicture()); });
}

}  // namespace velk
