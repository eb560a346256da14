// SPDX-License-Identifier: MIT
#include "platform/qt/progress_bar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace velk {

namespace {

// What assistive technology sees: a progress bar with its position as value,
// as Qt's own bar offers it.
class ProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // Reported with the progress-bar role; the numbers come from the bar itself through the value
    // interface below.
    explicit ProgressBarAccessible(ProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        // The value reads as a whole percentage of the range. For example, with range 0 to 200 and
        // position 50, (50 − 0) × 100 / 200 gives "25%". A reversed or empty range reads as empty
        // text, and the span is 64-bit so max − min cannot overflow.
        if (t != QAccessible::Value) return QAccessibleWidget::text(t);
        const ProgressBar* b = Bar();
        const std::int64_t span = std::int64_t{b->Maximum()} - b->Minimum();
        if (span <= 0) return {};
        return QStringLiteral("%1%").arg(qRound((double(b->Position()) - b->Minimum()) * 100.0 / double(span)));
    }
    QVariant currentValue() const override { return Bar()->Position(); }
    void setCurrentValue(const QVariant& /*value*/) override {}  // the program sets it, never the user
    QVariant maximumValue() const override { return Bar()->Maximum(); }
    QVariant minimumValue() const override { return Bar()->Minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    const ProgressBar* Bar() const { return static_cast<const ProgressBar*>(widget()); }
};

QAccessibleInterface* AccessibleFor(const QString& /*className*/, QObject* object)
{
    // Answers only for this class's bars; nullptr leaves every other object to Qt's own factories.
    auto* bar = dynamic_cast<ProgressBar*>(object);
    return bar != nullptr ? new ProgressBarAccessible(bar) : nullptr;
}

}  // namespace

ProgressBar::ProgressBar(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation)
{
    // The function-local static installs the factory once, on the first bar built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(AccessibleFor);
        return true;
    }();
    (void)factoryInstalled;
    // paintEvent covers every pixel it is asked for, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressBar::SetRange(int minimum, int maximum)
{
    // The fill length is measured before the range changes, so Moved can repaint just the
    // difference.
    const int oldLength = FillLength(position_);
    minimum_ = minimum;
    maximum_ = maximum;
    // min/max let a reversed range (minimum above maximum) still clamp, though such a range draws
    // no fill.
    position_ = std::clamp(position_, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    Moved(oldLength);
}

void ProgressBar::SetPosition(int position)
{
    const int clamped = std::clamp(position, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    // An unchanged position sends no accessibility event and repaints nothing.
    if (clamped == position_) return;
    const int oldLength = FillLength(position_);
    position_ = clamped;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, position_);
        QAccessible::updateAccessibility(&event);
    }
    Moved(oldLength);
}

int ProgressBar::FillLength(int position) const
{
    // The two border pixels are left out and the length never goes below zero. For example, width
    // 102, range 0–100 and position 37 give inside 100 and 37 × 100 / 100 = 37 pixels.
    const int inside = std::max(0, (orientation_ == Qt::Vertical ? height() : width()) - 2);
    const std::int64_t span = std::int64_t{maximum_} - minimum_;
    if (span <= 0) return 0;
    return static_cast<int>((std::int64_t{position} - minimum_) * inside / span);
}

QRect ProgressBar::FillRect() const
{
    const int length = FillLength(position_);
    // Vertical fills hang from the inside bottom edge, so their top is height − 1 − length.
    if (orientation_ == Qt::Vertical) return {1, height() - 1 - length, std::max(0, width() - 2), length};
    return {1, 1, length, std::max(0, height() - 2)};
}

void ProgressBar::Moved(int oldLength)
{
    const int newLength = FillLength(position_);
    if (newLength == oldLength) return;
    // Only the strip whose pixels change colour.
    const int from = std::min(oldLength, newLength);
    const int to = std::max(oldLength, newLength);
    // For a horizontal bar going from 37 to 40 pixels, this repaints x 38 to 40: update(38, 1, 3,
    // height − 2).
    if (orientation_ == Qt::Vertical) update(1, height() - 1 - to, width() - 2, to - from);
    else update(1 + from, 1, to - from, height() - 2);
}

void ProgressBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    const QRect all = rect();
    const QRect inside = all.adjusted(1, 1, -1, -1);
    // The border is drawn only when the dirty area reaches past the inside, so the strips Moved
    // asks for skip it.
    if (!inside.contains(event->rect())) {
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawRect(all.adjusted(0, 0, -1, -1));
    }
    const QRect fill = FillRect();
    // The empty part, then the filled part: flat colours, no gradient.
    if (orientation_ == Qt::Vertical) {
        // The unfilled part lies above the fill when vertical and to its right when horizontal,
        // each clipped to the dirty area.
        painter.fillRect(QRect(inside.left(), inside.top(), inside.width(), inside.height() - fill.height()) &
                             event->rect(),
                         pal.color(QPalette::Base));
    } else {
        painter.fillRect(QRect(fill.right() + 1, inside.top(), inside.width() - fill.width(), inside.height()) &
                             event->rect(),
                         pal.color(QPalette::Base));
    }
    // At the minimum the fill is empty and is not drawn.
    if (!fill.isEmpty()) painter.fillRect(fill & event->rect(), pal.color(QPalette::Highlight));
}

QWidget* MakeProgressBar(std::uint32_t style, QWidget* parent)
{
    return new ProgressBar((style & PBS_VERTICAL) != 0 ? Qt::Vertical : Qt::Horizontal, parent);
}

LRESULT ProgressBar::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case PBM_SETRANGE: {
        // The previous range is packed before it changes; the low word of lParam gives the new
        // minimum and the high word the maximum.
        const LRESULT old = MAKELPARAM(minimum_, maximum_);
        SetRange(LOWORD_SIGNED(lParam), HIWORD_SIGNED(lParam));
        return old;
    }
    case PBM_SETPOS: {
        const int old = position_;
        // The answer is the position from before the call; the new one is clamped into the range.
        SetPosition(static_cast<int>(static_cast<std::intptr_t>(wParam)));
        return old;
    }
    // Any other message is ignored and answers 0.
    default: return 0;
    }
}

}  // namespace velk
