// SPDX-License-Identifier: MIT
#include "platform/qt/combo_box.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

#include "platform/dialog.h"
#include "platform/dialog_template.h"
#include "platform/qt/handles.h"
#include "platform/qt/window_text.h"

namespace velk {

// droppedHeight_ is the template's height, which is that of the dropped list; showPopup sizes the
// list from it.
ComboBox::ComboBox(int droppedHeight, QWidget* parent) : QComboBox(parent), droppedHeight_(droppedHeight)
{
    // Entries and their icons come one by one (CB_ADDSTRING, marks set later):
    // each is measured as it comes.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { Fit(first, last); });
    // This also catches icons set later by SetItemMark, which may widen the control.
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { Fit(from.row(), to.row()); });
}

// x is the right-hand limit in the parent's coordinates. Every entry is measured again against it;
// zero or less stops all growth.
void ComboBox::SetRoomRight(int x)
{
    roomRight_ = x;
    Fit(0, count() - 1);
}

// Measures the closed control as if this entry were showing: text plus icon with a 4-pixel gap,
// and the style adds frame and arrow.
int ComboBox::WidthFor(int index) const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = itemText(index);
    option.currentIcon = itemIcon(index);
    QSize content(fontMetrics().horizontalAdvance(option.currentText), fontMetrics().height());
    if (!option.currentIcon.isNull()) content.rwidth() += iconSize().width() + 4;
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, this).width();
}

// Only grows, never shrinks, and at most to roomRight_. With roomRight_ 300, x 200 and width 80,
// an entry needing 150 gives width 100.
void ComboBox::Fit(int first, int last)
{
    if (roomRight_ <= 0) return;
    int need = width();
    for (int i = std::max(0, first); i <= last && i < count(); ++i) need = std::max(need, WidthFor(i));
    need = std::min(need, roomRight_ - x());
    if (need > width()) resize(need, height());
}

// The widest row's own size, plus the popup frame or the scroll bar with the list's frame,
// whichever is larger, plus 2.
int ComboBox::ListWidth() const
{
    const QAbstractItemView* list = view();
    if (list == nullptr) return width();
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, list->sizeHintForIndex(model()->index(i, modelColumn())).width());
    const QWidget* frame = list->window();
    // When the list sits in its own window, that window's extra width over the viewport is its
    // frame.
    const int frameWidth = frame != nullptr && frame != window() ? frame->width() - list->viewport()->width() : 0;
    // A scroll bar is counted only when there are more entries than fit.
    const int scrollBar = count() > maxVisibleItems() ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) : 0;
    return widest + std::max(frameWidth, scrollBar + 2 * list->frameWidth()) + 2;
}

void ComboBox::showPopup()
{
    QComboBox::showPopup();
    // The popup is a frame around view() that Qt sizes to the screen in some
    // styles; it goes below the control (above when the screen ends first).
    QWidget* popup = view() != nullptr ? view()->window() : nullptr;
    if (popup == nullptr || popup == window()) return;
    // The list takes the template's height less the closed control: 100 less 21 leaves 79, and
    // never less than 1.
    const int listHeight = std::max(1, droppedHeight_ - height());
    const QPoint below = mapToGlobal(QPoint(0, height()));
    // A scroll bar, as the classic list has, rather than the style's scroll arrows.
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // At least as wide as the control and as its widest entry.
    QRect r(below, QSize(std::max({popup->width(), width(), ListWidth()}), listHeight));
    // Past the screen's right edge, the list moves left to end there; a list wider than the screen
    // starts at the screen's left instead.
    if (const QScreen* s = screen(); s != nullptr && r.right() > s->availableGeometry().right())
        r.moveRight(std::max(s->availableGeometry().left() + r.width() - 1, s->availableGeometry().right()));
    // Past the screen's bottom, the list goes above, its bottom one pixel over the control's top.
    if (const QScreen* s = screen(); s != nullptr && r.bottom() > s->availableGeometry().bottom())
        r.moveBottom(mapToGlobal(QPoint(0, 0)).y() - 1);
    popup->setGeometry(r);
    // The new geometry may hide the current entry, so it is scrolled back into view.
    view()->scrollTo(view()->currentIndex());
}

// rect is changed in place: its height on return is the closed control's.
QWidget* MakeComboBox(CDialog& dialog, int id, std::uint32_t style, QWidget* parent, QRect& rect)
{
    // The template's height is that of the dropped list.
    auto* combo = new ComboBox(rect.height(), parent);
    // Only CBS_DROPDOWN can be typed into; every other type is a plain choice list.
    if ((style & CBS_TYPEMASK) == CBS_DROPDOWN) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);  // typed text is the field's, not a new entry
        QObject::connect(combo, &QComboBox::editTextChanged, combo, [&dialog, id] {
            Message msg = CommandMessage(id, CBN_EDITCHANGE);
            dialog.SendWindowMessage(msg);
        });
    }
    // The style's height, at most 14 dialog units.
    const int closed = std::min(combo->sizeHint().height(), DluToPixelsY(14));
    const int rowHeight = std::max(1, combo->fontMetrics().height() + 2);
    // The rest of the template's height in rows: 100 less 21 closed, in rows of 15, shows 5
    // entries.
    combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / rowHeight));
    rect.setHeight(closed);
    // Qt emits activated only on the user's choice, so CB_SETCURSEL sends no CBN_SELCHANGE.
    QObject::connect(combo, &QComboBox::activated, combo, [&dialog, id] {
        Message msg = CommandMessage(id, CBN_SELCHANGE);
        dialog.SendWindowMessage(msg);
    });
    return combo;
}

LRESULT ComboBox::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // wParam read as a signed index, so -1 stays -1.
    const auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (message) {
    case CB_ADDSTRING: {
        // Qt selects the first entry added; the platform's list stays without selection.
        const int selected = currentIndex();
        addItem(FromUtf8(reinterpret_cast<const char*>(lParam)));
        setCurrentIndex(selected);
        // addItem appends, so the new entry is the last one.
        return count() - 1;
    }
    case CB_GETCOUNT: return count();
    case CB_RESETCONTENT: clear(); return 0;
    case CB_SETITEMDATA:
        if (index < 0 || index >= count()) return CB_ERR;
        // Kept as a 64-bit number, whole, whatever lParam holds.
        setItemData(index, QVariant::fromValue<qlonglong>(lParam));
        return 0;
    case CB_GETITEMDATA:
        if (index < 0 || index >= count()) return CB_ERR;
        // An entry whose data was never set gives 0.
        return static_cast<LRESULT>(itemData(index).toLongLong());
    case CB_GETCURSEL: return currentIndex();
    case CB_SETCURSEL:
        if (index < 0 || index >= count()) {
            setCurrentIndex(-1);  // no selection
            return CB_ERR;
        }
        setCurrentIndex(index);
        return index;
    case CB_FINDSTRINGEXACT: {
        // From the entry after wParam to the end, then from the top; the
        // whole text, without regard to letter case.
        const QString wanted = FromUtf8(reinterpret_cast<const char*>(lParam));
        const int n = count();
        // With 4 entries and wParam 2, the search checks 3, 0, 1, 2; an index out of range starts
        // at 0.
        const int start = index < 0 || index >= n ? 0 : index + 1;
        for (int k = 0; k < n; ++k) {
            const int i = (start + k) % n;
            if (itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) return i;
        }
        return CB_ERR;
    }
    default: return 0;
    }
}

namespace {

// A filled dot beside the entry's text.
QIcon Dot(QColor colour)
{
    // 12 pixels, transparent; the circle is 9 across at 1.5, so its edge falls on pixel centres,
    // with an outline a shade darker.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return QIcon(pixmap);
}

// Both icons are made once, on first use. Any mark but Warning gets the green dot.
const QIcon& MarkIcon(ItemMark mark)
{
    static const QIcon good = Dot(QColor(0x20, 0xA0, 0x20));
    static const QIcon warning = Dot(QColor(0xF0, 0x80, 0x00));
    return mark == ItemMark::Warning ? warning : good;
}

}  // namespace

// Ignored for a control that is not a combo box or an index out of range. An empty tool tip or
// description clears that role instead of storing empty text.
void CComboBox::SetItemMark(int index, ItemMark mark, const std::string& toolTip, const std::string& description)
{
    auto* combo = qobject_cast<QComboBox*>(Widget(m_hWnd));
    if (combo == nullptr || index < 0 || index >= combo->count()) return;
    const auto text = [](const std::string& t) { return t.empty() ? QVariant() : QVariant(QString::fromStdString(t)); };
    // None removes the icon outright; the entry then has no decoration.
    if (mark == ItemMark::None) combo->setItemData(index, QVariant(), Qt::DecorationRole);
    else combo->setItemIcon(index, MarkIcon(mark));
    combo->setItemData(index, text(toolTip), Qt::ToolTipRole);
    combo->setItemData(index, text(description), Qt::AccessibleDescriptionRole);
}

}  // namespace velk
