// SPDX-License-Identifier: MIT
#include "platform/qt/japanese_support.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

namespace velk {

bool LoadQtJapaneseTranslations(QCoreApplication& app, std::ostream& err, const QString& directory)
{
    const QString dir = directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory;
    // qt_ja bundles qtbase_ja, where the widgets' texts are.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qt_ja"), dir) || translator->load(QStringLiteral("qtbase_ja"), dir)) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    err << "velk: Qt's Japanese translations are not in " << dir.toStdString()
        << " (package qt6-translations-l10n); Qt's own texts stay in English\n";
    return false;
}

bool CheckJapaneseFont(std::ostream& err)
{
    if (!QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) return true;
    err << "velk: no font with Japanese glyphs found; install fonts-ipafont-gothic\n";
    return false;
}

}  // namespace velk
