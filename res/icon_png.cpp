// SPDX-License-Identifier: MIT
// Build-time tool: the desktop theme's icon as PNG files. Each argument
// "SIZE:PATH" writes the icon drawn at SIZE x SIZE (a multiple of 16).
#include <QImage>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "res/pictures.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* colon = std::strchr(argv[i], ':');
        int size = 0;
        const bool parsed = colon != nullptr && std::from_chars(argv[i], colon, size).ptr == colon;
        const QImage icon = parsed ? velk::MakeThemeIcon(size) : QImage();
        if (icon.isNull() || colon[1] == '\0') {
            std::fprintf(stderr, "icon_png: expected SIZE:PATH with SIZE a multiple of 16 up to 1024, got \"%s\"\n",
                         argv[i]);
            return 2;
        }
        if (!icon.save(QString::fromLocal8Bit(colon + 1), "PNG")) {
            std::fprintf(stderr, "icon_png: cannot write %s\n", colon + 1);
            return 1;
        }
    }
    return 0;
}
