// SPDX-License-Identifier: MIT
// The program's resources by number: window templates, strings, icons and
// pictures. The framework holds none of its own; the program registers them
// at start-up, before its first window, and the framework looks them up here.
#pragma once

#include <QImage>

#include <functional>
#include <string>

#include "platform/cwnd.h"
#include "platform/dialog_template.h"

namespace velk {

// A number registered again names the new resource from then on.
// The template is constant data and stays where it is.
void RegisterDialogTemplate(const DialogTemplate& t);
void RegisterString(int id, std::string text);
// An icon is made at every load (an icon needs the application); a picture at
// its first load, and shared from then on.
void RegisterIcon(int id, std::function<HICON()> make);
void RegisterBitmap(int id, std::function<QImage()> make);

// Null when no template is registered under the number.
const DialogTemplate* LoadDialogTemplate(int id);
// A null icon when none is registered under the number.
HICON LoadIcon(int id);
// The picture, made once; each call returns a shared copy (copied on write).
// A null image when none is registered under the number.
QImage LoadBitmap(int id);
// "" when the string table has no such string.
std::string LoadString(int id);

}  // namespace velk
