// SPDX-License-Identifier: MIT
// The program's resources by number: window templates, strings, icons and
// pictures. The framework holds none of its own; the program registers them
// at start-up, before its first window, and the framework looks them up here.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/cwnd.h"
#include "platform/dialog_template.h"

namespace velk {

// A number registered again names the new resource from then on.
// The template is constant data and stays where it is.
void RegisterDialogTemplate(const DialogTemplate& t);
void RegisterString(int id, std::string text);
// Icons and pictures are made at their first load and shared from then on.
// An icon is its pixels at their own size (the layer scales it by whole
// pixels where it needs a larger one).
void RegisterIcon(int id, std::function<Bitmap()> make);
void RegisterBitmap(int id, std::function<Bitmap()> make);

// Null when no template is registered under the number.
const DialogTemplate* LoadDialogTemplate(int id);
// A null icon when none is registered under the number.
HICON LoadIcon(int id);
// The picture, made once and shared; never null: an empty picture when none
// is registered under the number. A new registration gives a new object, so
// a caller that keeps the pointer can tell.
std::shared_ptr<const Bitmap> LoadBitmap(int id);
// "" when the string table has no such string.
std::string LoadString(int id);

}  // namespace velk
