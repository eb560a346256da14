// SPDX-License-Identifier: MIT
#include "platform/resources.h"

#include <map>
#include <utility>

namespace velk {

namespace {

// `make` builds the picture, and `made` caches it so that every load after the first shares the
// same object.
struct Picture {
    std::function<Bitmap()> make;
    std::shared_ptr<const Bitmap> made;  // null until the first load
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
std::map<int, Picture>& Icons()
{
    static std::map<int, Picture> icons;
    return icons;
}
std::map<int, Picture>& Pictures()
{
    static std::map<int, Picture> pictures;
    return pictures;
}

std::shared_ptr<const Bitmap> Load(std::map<int, Picture>& from, int id)
{
    const auto it = from.find(id);
    // An unknown number or an empty function gives null without calling anything.
    if (it == from.end() || !it->second.make) return nullptr;
    Picture& picture = it->second;
    // Registering the number again resets `made`, so the next load builds a new object.
    if (!picture.made) picture.made = std::make_shared<const Bitmap>(picture.make());
    return picture.made;
}

}  // namespace

// Only the address is kept, so the template has to stay alive as long as it can be loaded.
void RegisterDialogTemplate(const DialogTemplate& t) { Templates()[t.id] = &t; }

void RegisterString(int id, std::string text) { Strings()[id] = std::move(text); }

void RegisterIcon(int id, std::function<Bitmap()> make) { Icons()[id] = Picture{std::move(make), {}}; }

void RegisterBitmap(int id, std::function<Bitmap()> make) { Pictures()[id] = Picture{std::move(make), {}}; }

const DialogTemplate* LoadDialogTemplate(int id)
{
    const auto it = Templates().find(id);
    return it != Templates().end() ? it->second : nullptr;
}

HICON LoadIcon(int id)
{
    std::shared_ptr<const Bitmap> pixels = Load(Icons(), id);
    // A registered bitmap that is null also gives a null icon, though it stays cached.
    return pixels && !pixels->IsNull() ? HICON{std::move(pixels)} : HICON();
}

std::shared_ptr<const Bitmap> LoadBitmap(int id)
{
    // One shared empty bitmap answers every number that has no picture.
    static const auto none = std::make_shared<const Bitmap>();
    std::shared_ptr<const Bitmap> picture = Load(Pictures(), id);
    return picture ? picture : none;
}

std::string LoadString(int id)
{
    const auto it = Strings().find(id);
    return it != Strings().end() ? it->second : std::string();
}

}  // namespace velk
