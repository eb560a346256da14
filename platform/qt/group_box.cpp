// SPDX-License-Identifier: MIT
#include "platform/qt/group_box.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/qt/window_text.h"

namespace velk {

GroupBox::GroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int GroupBox::FrameTop() const { return fontMetrics().height() / 2; }

QRect GroupBox::PlainInside() const
{
    const int top = fontMetrics().height();
    return {2, top, width() - 4, height() - top - 2};
}

void GroupBox::paintEvent(QPaintEvent* event)
{
    // A static inside changed its text: the frame and caption are not there.
    if (PlainInside().contains(event->region().boundingRect())) return;
    QPainter p(this);
    const QPalette& pal = palette();
    const int top = FrameTop();
    const QRect frame(0, top, width() - 1, height() - 1 - top);
    // Etched: a shadow line with a light one beside it.
    p.setPen(pal.color(QPalette::Dark));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setPen(pal.color(QPalette::Light));
    p.drawRect(frame.adjusted(1, 1, 0, 0));
    const QString caption = title();
    if (caption.isEmpty()) return;
    const QFontMetrics fm = fontMetrics();
    const QRect text(kCaptionLeft, 0, fm.horizontalAdvance(caption), fm.height());
    // The caption interrupts the frame.
    p.fillRect(text.adjusted(-2, 0, 2, 0), pal.color(QPalette::Window));
    p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, caption);
}

QWidget* MakeGroupBox(const DialogItem& item, QWidget* parent) { return new GroupBox(FromUtf8(item.text), parent); }

}  // namespace velk
