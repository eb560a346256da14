// SPDX-License-Identifier: MIT
// The benchmark program's one application, made by whichever benchmark
// needs it first.
#pragma once

#include <QApplication>
#include <QTemporaryDir>

namespace velk::bench {

// Offscreen unless told otherwise, with a profile directory of its own (the
// windows read and write their profile).
inline void EnsureApplication()
{
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velk-bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
}

}  // namespace velk::bench
