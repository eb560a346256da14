// SPDX-License-Identifier: MIT
// What the window needs for its language beyond its own texts: Qt's Japanese
// translations for the texts that Qt supplies (buttons of message boxes, the
// edit boxes' context menus), and a font with Japanese glyphs. Where either is
// missing the program runs on and says so once on standard error.
#pragma once

#include <QString>

#include <ostream>

class QCoreApplication;

namespace velk {

// Installs Qt's Japanese translations from `directory` (Qt's translations
// directory when empty) on the application; false, after one line on `err`,
// when they are not there.
bool LoadQtJapaneseTranslations(QCoreApplication& app, std::ostream& err, const QString& directory = {});

// False, after one line on `err` naming the package to install, when no font
// offers Japanese glyphs.
bool CheckJapaneseFont(std::ostream& err);

}  // namespace velk
