// SPDX-License-Identifier: MIT
// What every control kind shares about window texts and control ids.
#pragma once

#include <QByteArray>
#include <QString>

namespace velk {

// The window text of controls whose Qt text is not what the program set:
// statics keep the exact bytes (a received line with its line end, bytes that
// are not UTF-8), and controls that show no text still have one.
inline constexpr char kTextProperty[] = "velkWindowText";
inline constexpr char kIdProperty[] = "velkControlId";

inline QString FromUtf8(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

// One line as a single-line static shows it: line ends and other control
// characters are not drawn.
inline QString DisplayText(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return text;
}

}  // namespace velk
