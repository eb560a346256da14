// SPDX-License-Identifier: MIT
// The program's resources by number: icon, pictures, string table.
#pragma once

#include <QImage>

#include <string>

#include "platform/cwnd.h"

namespace velk {

HICON LoadIcon(int id);
// The picture, made once; each call returns a shared copy (copied on write).
QImage LoadBitmap(int id);
// "" when the string table has no such string.
std::string LoadString(int id);

}  // namespace velk
