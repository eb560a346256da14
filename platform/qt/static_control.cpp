// SPDX-License-Identifier: MIT
#include "platform/qt/static_control.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPalette>

#include <charconv>
#include <cstring>
#include <map>
#include <optional>

#include "platform/resources.h"
#include "platform/qt/handles.h"
#include "platform/qt/window_text.h"

namespace velk {

namespace {

// The icon an icon static shows, named in its text by number: "#128".
std::optional<int> IconNumber(const char* text)
{
    if (text == nullptr || text[0] != '#') return std::nullopt;
    const char* end = text + std::strlen(text);
    int id = 0;
    const auto [stop, error] = std::from_chars(text + 1, end, id);
    if (error != std::errc() || stop != end) return std::nullopt;
    return id;
}

}  // namespace

bool StaticText::SetKeptText(const QByteArray& text)
{
    // A reading sets eight texts; one that says what it says already
    // changes nothing on the screen and costs nothing.
    if (windowText == text) return true;
    windowText = text;
    setText(DisplayText(text));
    return true;
}

QWidget* MakeStaticControl(const DialogItem& item, QWidget* parent, QRect& rect)
{
    auto* label = new StaticText(parent);
    label->setTextFormat(Qt::PlainText);
    const std::uint32_t type = item.style & SS_TYPEMASK;
    if (type == SS_ICON) {
        if (const std::optional<int> icon = IconNumber(item.text)) label->setPixmap(IconOf(LoadIcon(*icon)).pixmap(32, 32));
        rect.setSize(QSize(32, 32));  // an icon static takes the icon's size
    } else if (type != SS_BITMAP) {
        label->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) |
                            ((item.style & SS_CENTERIMAGE) != 0 ? Qt::AlignVCenter : Qt::AlignTop));
        label->windowText = QByteArray(item.text);
        label->setText((item.style & SS_CENTERIMAGE) != 0 ? DisplayText(QByteArray(item.text)) : FromUtf8(item.text));
    }
    return label;
}

void SettleStatics(QWidget* window, const std::vector<QWidget*>& widgets, const DialogTemplate& t)
{
    std::map<QWidget*, QImage> groupPictures;
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(widgets[i]);
        const std::uint32_t type = t.items[i].style & SS_TYPEMASK;
        if (label == nullptr || type == SS_ICON || type == SS_BITMAP) continue;
        const QRect r = label->geometry();
        label->setFixedSize(r.size());
        // At most one group box lies under the static (later in template
        // order), and nothing else over or under it.
        QWidget* behind = nullptr;
        bool plain = true;
        for (std::size_t j = 0; j < widgets.size() && plain; ++j) {
            QWidget* other = widgets[j];
            if (j == i || other->isHidden() || !other->geometry().intersects(r)) continue;
            if (j < i || qobject_cast<QGroupBox*>(other) == nullptr || behind != nullptr) plain = false;
            behind = other;
        }
        if (!plain) continue;
        QColor colour = window->palette().color(QPalette::Window);
        if (behind != nullptr) {
            QImage& picture = groupPictures[behind];
            if (picture.isNull()) {
                // The group box as it shows: painted over the window's background.
                picture = QImage(behind->size(), QImage::Format_RGB32);
                picture.fill(colour);
                behind->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
            }
            const QRect under = r.translated(-behind->pos());
            if (!picture.rect().contains(under)) continue;
            const QRgb first = picture.pixel(under.topLeft());
            for (int y = under.top(); y <= under.bottom() && plain; ++y)
                for (int x = under.left(); x <= under.right() && plain; ++x) plain = picture.pixel(x, y) == first;
            if (!plain) continue;
            colour = QColor::fromRgb(first);
        }
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, colour);
        label->setPalette(palette);
        label->setAutoFillBackground(true);
    }
}

}  // namespace velk
