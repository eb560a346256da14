// SPDX-License-Identifier: MIT
#include "platform/qt/up_down.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace velk {

namespace {

// The buddy's integer as the up-down reads it: decimal with an optional sign,
// nothing else; false for any other text.
bool BuddyInt(const QString& text, int* value)
{
    // Surrounding spaces are allowed; a character outside Latin-1 becomes a byte that from_chars
    // rejects.
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    // from_chars reads a minus sign but not a plus, so one leading plus is skipped here.
    if (first != last && *first == '+') ++first;
    int v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    // Overflow, trailing characters or nothing left all fail: "12a", "+" and "99999999999" give
    // false.
    if (ec != std::errc() || end != last || first == last) return false;
    *value = v;
    return true;
}

}  // namespace

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const struct {
        QToolButton* button;
        Qt::ArrowType arrow;
        const char* name;
        int direction;
    } arrows[] = {{up_, Qt::UpArrow, "Up", 1}, {down_, Qt::DownArrow, "Down", -1}};
    for (const auto& a : arrows) {
        a.button->setArrowType(a.arrow);
        a.button->setAutoRepeat(true);
        // The arrows never take focus, so typing stays in the buddy.
        a.button->setFocusPolicy(Qt::NoFocus);
        a.button->setAccessibleName(QString::fromLatin1(a.name));
        // Ignored size hints let the two arrows share whatever rectangle the control is given.
        a.button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        layout->addWidget(a.button);
        const int direction = a.direction;
        // With auto-repeat, a held arrow emits clicked again and again, one step each time.
        connect(a.button, &QToolButton::clicked, this, [this, direction] { Step(direction); });
    }
}

void UpDownControl::SetBuddy(QLineEdit* buddy)
{
    buddy_ = buddy;
    // The filter catches the up and down keys typed into the buddy.
    if (buddy_ != nullptr) buddy_->installEventFilter(this);
}

void UpDownControl::SetRange(int lower, int upper)
{
    lower_ = lower;
    upper_ = upper;
}

void UpDownControl::Step(int direction)
{
    const int lo = std::min(lower_, upper_);
    const int hi = std::max(lower_, upper_);
    // The buddy's text counts when it is a number within the range; otherwise
    // the control goes on from its own position.
    int current = pos_;
    if (buddy_ != nullptr) {
        int v = 0;
        if (BuddyInt(buddy_->text(), &v) && v >= lo && v <= hi) current = v;
    }
    // The sign flips when the range is reversed: with the default lower 100 and upper 0, an up
    // step from 50 gives 49, towards 0.
    const long next = static_cast<long>(current) + (upper_ >= lower_ ? direction : -direction);
    // The position follows the buddy's valid value even when the step is refused below.
    pos_ = current;
    // No wrapping: at 100 in a range of 0 to 100, a further step towards 100 leaves the buddy's
    // text alone.
    if (next < lo || next > hi) return;  // at the end of the range: nothing changes
    pos_ = static_cast<int>(next);
    if (buddy_ != nullptr) buddy_->setText(QString::number(pos_));
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event)
{
    // While the up-down is disabled, the buddy handles its own keys.
    if (watched == buddy_ && event->type() == QEvent::KeyPress && isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            Step(key->key() == Qt::Key_Up ? 1 : -1);
            // Returning true consumes the key, so the line edit never sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* MakeUpDown(QWidget* parent, QWidget* previous, QRect& rect)
{
    auto* updown = new UpDownControl(parent);
    // Only a line edit becomes the buddy; anything else leaves `rect` and the neighbour unchanged.
    if (auto* buddy = qobject_cast<QLineEdit*>(previous)) {
        updown->SetBuddy(buddy);
        QRect b = buddy->geometry();
        // Example: a buddy 100 wide at x 10 and an up-down 20 wide; the buddy keeps x 10 to 89 and
        // the up-down gets x 90, at the buddy's top and height.
        b.setWidth(b.width() - rect.width());
        buddy->setGeometry(b);
        rect = QRect(b.right() + 1, b.top(), rect.width(), b.height());
    }
    return updown;
}

LRESULT UpDownControl::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // High word is the lower limit and low word the upper limit, each 16-bit signed.
    if (message == UDM_SETRANGE) SetRange(HIWORD_SIGNED(lParam), LOWORD_SIGNED(lParam));
    // The 32-bit form takes the lower limit in wParam and the upper limit in lParam.
    if (message == UDM_SETRANGE32) SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
}

}  // namespace velk
