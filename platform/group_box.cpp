#include "platform/group_box.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "platform/window_text.h"

namespace velk {

GroupBox::GroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QRect GroupBox::PlainInside()
{
    if (!sampled_) Sample();
    return plain_;
}

void GroupBox::Sample()
{
    sampled_ = true;
    plain_ = {};
    if (width() <= 0 || height() <= 0) return;
    // The box alone over nothing: what it lays over whatever is behind it.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // As QGroupBox paints itself, onto the image.
        QPainter painter(&image);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
    }
    // The largest rectangle of the centre's colour that grows from the centre.
    const QPoint centre = contentsRect().center();
    if (!image.rect().contains(centre)) return;
    const QRgb colour = image.pixel(centre);
    const auto same = [&](int x0, int y0, int x1, int y1) {
        if (x0 < 0 || y0 < 0 || x1 >= image.width() || y1 >= image.height()) return false;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (image.pixel(x, y) != colour) return false;
        return true;
    };
    QRect r(centre, QSize(1, 1));
    for (bool grew = true; grew;) {
        grew = false;
        if (same(r.left() - 1, r.top(), r.left() - 1, r.bottom())) r.setLeft(r.left() - 1), grew = true;
        if (same(r.right() + 1, r.top(), r.right() + 1, r.bottom())) r.setRight(r.right() + 1), grew = true;
        if (same(r.left(), r.top() - 1, r.right(), r.top() - 1)) r.setTop(r.top() - 1), grew = true;
        if (same(r.left(), r.bottom() + 1, r.right(), r.bottom() + 1)) r.setBottom(r.bottom() + 1), grew = true;
    }
    plain_ = r;
    inside_ = image.copy(QRect(centre, QSize(1, 1)));
}

void GroupBox::paintEvent(QPaintEvent* event)
{
    if (!sampled_) Sample();
    if (!plain_.isEmpty() && plain_.contains(event->region().boundingRect())) {
        QPainter painter(this);
        for (const QRect& r : event->region()) painter.drawImage(r, inside_);
        return;
    }
    QGroupBox::paintEvent(event);
}

void GroupBox::changeEvent(QEvent* event)
{
    // Anything that may change how the style draws the box: sample again.
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange: sampled_ = false; break;
    default: break;
    }
    QGroupBox::changeEvent(event);
}

void GroupBox::resizeEvent(QResizeEvent* event)
{
    sampled_ = false;
    QGroupBox::resizeEvent(event);
}

QWidget* MakeGroupBox(const DialogItem& item, QWidget* parent) { return new GroupBox(FromUtf8(item.text), parent); }

}  // namespace velk
