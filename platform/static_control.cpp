/*
 * Builds a QLabel for a dialog template's static item. The icon type shows the program's main icon
 * at 32 by 32 and resizes the caller's rectangle to match. The bitmap type stays an empty label,
 * and every other type shows plain text placed by its style bits.
 */
#include "platform/static_control.h"

#include <QLabel>

#include "platform/resources.h"
#include "platform/window_text.h"
#include "res/resource.h"

namespace velk {

QWidget* MakeStaticControl(const DialogItem& item, QWidget* parent, QRect& rect)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    const std::uint32_t type = item.style & SS_TYPEMASK;
    if (type == SS_ICON) {
        label->setPixmap(LoadIcon(IDR_MAINFRAME).pixmap(32, 32));
        rect.setSize(QSize(32, 32));  // an icon static takes the icon's size
    } else if (type != SS_BITMAP) {
        // Only SS_CENTER centres horizontally; any other text type stays left-aligned.
        label->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) |
                            ((item.style & SS_CENTERIMAGE) != 0 ? Qt::AlignVCenter : Qt::AlignTop));
        label->setProperty(kTextProperty, QByteArray(item.text));
        label->setText((item.style & SS_CENTERIMAGE) != 0 ? DisplayText(QByteArray(item.text)) : FromUtf8(item.text));
    }
    return label;
}

}  // namespace velk
