// SPDX-License-Identifier: MIT
#include "platform/qt/list_box.h"

#include <cstring>

#include "platform/dialog.h"
#include "platform/qt/window_text.h"

namespace velk {

namespace {

constexpr int kItemDataRole = Qt::UserRole;

}  // namespace

QWidget* MakeListBox(CDialog& dialog, int id, QWidget* parent)
{
    auto* list = new ListBox(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    // Only what the user does notifies, as on the platform: the messages
    // below change the list with its signals blocked.
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [&dialog, id] {
        Message msg = CommandMessage(id, LBN_SELCHANGE);
        dialog.SendWindowMessage(msg);
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [&dialog, id] {
        Message msg = CommandMessage(id, LBN_DBLCLK);
        dialog.SendWindowMessage(msg);
    });
    return list;
}

LRESULT ListBox::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    const bool valid = index >= 0 && index < count();
    switch (message) {
    case LB_ADDSTRING: {
        const QSignalBlocker quiet(this);
        addItem(FromUtf8(reinterpret_cast<const char*>(lParam)));
        return count() - 1;
    }
    case LB_RESETCONTENT: {
        const QSignalBlocker quiet(this);
        clear();
        return 0;
    }
    case LB_GETCOUNT: return count();
    case LB_GETCURSEL: {
        const QList<QListWidgetItem*> selected = selectedItems();
        return selected.isEmpty() ? LB_ERR : row(selected.front());
    }
    case LB_SETCURSEL: {
        const QSignalBlocker quiet(this);
        if (!valid) {
            clearSelection();
            setCurrentRow(-1);
            return index == -1 ? 0 : LB_ERR;
        }
        setCurrentRow(index);
        return index;
    }
    case LB_GETTEXTLEN:
        return valid ? static_cast<LRESULT>(item(index)->text().toUtf8().size()) : LB_ERR;
    case LB_GETTEXT: {
        // The buffer holds LB_GETTEXTLEN bytes and a NUL, as the platform asks.
        if (!valid) return LB_ERR;
        const QByteArray bytes = item(index)->text().toUtf8();
        std::memcpy(reinterpret_cast<char*>(lParam), bytes.constData(), static_cast<std::size_t>(bytes.size()) + 1);
        return bytes.size();
    }
    case LB_SETITEMDATA:
        if (!valid) return LB_ERR;
        item(index)->setData(kItemDataRole, QVariant::fromValue<qlonglong>(lParam));
        return 0;
    case LB_GETITEMDATA: return valid ? static_cast<LRESULT>(item(index)->data(kItemDataRole).toLongLong()) : LB_ERR;
    default: return 0;
    }
}

}  // namespace velk
