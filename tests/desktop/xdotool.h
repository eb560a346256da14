// SPDX-License-Identifier: MIT
// The pointer and the keyboard of the test's X server, through xdotool, at
// screen positions.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QProcess>
#include <QStringList>

namespace velk::test {

// xdotool with its arguments; true when it ran and succeeded (and a failure
// of the test when not).
inline bool Xdo(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    const bool done = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    EXPECT_TRUE(done) << "xdotool " << args.join(' ').toStdString();
    return done;
}

inline bool MoveTo(QPoint global)
{
    return Xdo({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
}

inline bool ClickAt(QPoint global, int button = 1)
{
    return MoveTo(global) && Xdo({"click", QString::number(button)});
}

inline bool PressKey(const char* key) { return Xdo({"key", QString::fromLatin1(key)}); }

}  // namespace velk::test
