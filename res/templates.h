// SPDX-License-Identifier: MIT
// The program's window templates and string table, looked up by number.
#pragma once

#include <span>

#include "platform/dialog_template.h"

namespace velk {

struct StringResource {
    int id;
    const char* text;  // UTF-8
};

extern const DialogTemplate kSensorDialogTemplate;  // 102, the main window
extern const DialogTemplate kAboutDialogTemplate;   // 100, the About box
extern const DialogTemplate kPortMapDialogTemplate; // 103, the port map
extern const DialogTemplate kHistoryWindowTemplate;     // 105, the level history
extern const DialogTemplate kColourWindowTemplate;      // 106, the colorimetry
extern const DialogTemplate kCalibrationWindowTemplate; // 107, the calibration

// Every template and every string, as the program registers them with the
// window layer (res/register_resources.h).
std::span<const DialogTemplate* const> DialogTemplates();
std::span<const StringResource> StringTable();

// null when the program has no such template / string
const DialogTemplate* FindDialogTemplate(int id);
const char* FindStringResource(int id);

}  // namespace velk
