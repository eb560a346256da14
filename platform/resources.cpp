// SPDX-License-Identifier: MIT
#include "platform/resources.h"

#include <map>
#include <utility>

namespace velk {

namespace {

struct Picture {
    std::function<QImage()> make;
    QImage made;  // null until the first load
};

// Function-local, so that a registration from a static initialiser finds them built.
std::map<int, const DialogTemplate*>& Templates()
{
    static std::map<int, const DialogTemplate*> templates;
    return templates;
}
std::map<int, std::string>& Strings()
{
    static std::map<int, std::string> strings;
    return strings;
}
std::map<int, std::function<HICON()>>& Icons()
{
    static std::map<int, std::function<HICON()>> icons;
    return icons;
}
std::map<int, Picture>& Pictures()
{
    static std::map<int, Picture> pictures;
    return pictures;
}

}  // namespace

void RegisterDialogTemplate(const DialogTemplate& t) { Templates()[t.id] = &t; }

void RegisterString(int id, std::string text) { Strings()[id] = std::move(text); }

void RegisterIcon(int id, std::function<HICON()> make) { Icons()[id] = std::move(make); }

void RegisterBitmap(int id, std::function<QImage()> make) { Pictures()[id] = Picture{std::move(make), {}}; }

const DialogTemplate* LoadDialogTemplate(int id)
{
    const auto it = Templates().find(id);
    return it != Templates().end() ? it->second : nullptr;
}

HICON LoadIcon(int id)
{
    const auto it = Icons().find(id);
    return it != Icons().end() && it->second ? it->second() : HICON();
}

QImage LoadBitmap(int id)
{
    const auto it = Pictures().find(id);
    if (it == Pictures().end()) return {};
    Picture& picture = it->second;
    if (picture.made.isNull() && picture.make) picture.made = picture.make();
    return picture.made;
}

std::string LoadString(int id)
{
    const auto it = Strings().find(id);
    return it != Strings().end() ? it->second : std::string();
}

}  // namespace velk
