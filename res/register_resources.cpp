// SPDX-License-Identifier: MIT
#include "res/register_resources.h"

#include "platform/resources.h"
#include "res/picture_pixels.h"
#include "res/resource.h"
#include "res/templates.h"

namespace velk {

void RegisterResources()
{
    for (const DialogTemplate* t : DialogTemplates()) RegisterDialogTemplate(*t);
    for (const StringResource& s : StringTable()) RegisterString(s.id, s.text);
    // The icon and chart are handed over as the functions that make their pixels, not as ready
    // pixels.
    RegisterIcon(IDR_MAINFRAME, MakeIconPixels);
    RegisterBitmap(IDB_CHART, MakeChartPixels);
}

}  // namespace velk
