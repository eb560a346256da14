// SPDX-License-Identifier: MIT
// velk-bare-window: the yardstick for velk's streaming cost. A plain Qt window
// of eight labels (a reading's four levels, then blue after its gain, hue,
// saturation and value) that reads "$ADD" lines from a terminal device as they
// arrive and shows each one, with nothing else to draw.
//
//   velk-bare-window DEVICE
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "colour/hsv.h"
#include "device/framing.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velk-bare-window DEVICE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("velk-bare-window"));
    auto* grid = new QGridLayout(&window);
    static const char* const kNames[] = {"R", "G", "B", "C", "B×1.1", "H", "S", "V"};
    std::array<QLabel*, 8> labels{};
    for (int i = 0; i < 8; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(kNames[i]), &window), i % 4, (i / 4) * 2);
        labels[static_cast<std::size_t>(i)] = new QLabel(QStringLiteral("0"), &window);
        labels[static_cast<std::size_t>(i)]->setMinimumWidth(48);
        grid->addWidget(labels[static_cast<std::size_t>(i)], i % 4, (i / 4) * 2 + 1);
    }
    window.show();

    std::string pending;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) pending.append(buffer, static_cast<std::size_t>(n));
        if (n == 0) {
            notifier.setEnabled(false);  // the far end has gone
            return;
        }
        std::size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const auto reading = velk::ParseReadingLine(line.c_str());
            if (!reading) continue;
            const int blue = velk::ApplyBlueGain(reading->blue);
            const velk::HsvDisplay d = velk::ToDisplay(velk::RgbToHsv(reading->red, reading->green, blue));
            const int numbers[8] = {reading->red, reading->green, reading->blue, reading->clear,
                                    blue,         d.hue,          d.saturation,  d.value};
            for (std::size_t i = 0; i < 8; ++i) labels[i]->setText(QString::number(numbers[i]));
        }
    });
    return app.exec();
}
