// SPDX-License-Identifier: MIT
// The report list (class "SysListView32", report view) on a table view: a
// header over the columns, rows selected whole, nothing edited in place, the
// keys of the platform's list (Up, Down, Page Up, Page Down, Home, End; Left
// and Right scroll). CListCtrl's members are implemented here on it.
#pragma once

#include <QTableView>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/dialog_template.h"
#include "platform/list_ctrl.h"
#include "platform/qt/window_widget.h"

namespace velk {

class CDialog;
class ReportModel;

class ListView : public QTableView, public WindowWidget {
public:
    // A notification on its way out: LVN_ITEMCHANGED with an NMLISTVIEW,
    // NM_DBLCLK with an NMITEMACTIVATE, the header's code set.
    using Notify = std::function<void(NMHDR& header)>;

    ListView(std::uint32_t style, QWidget* parent);
    void SetNotify(Notify notify) { notify_ = std::move(notify); }

    int InsertColumn(int col, const QString& heading, int format, int width);
    bool SetColumnWidth(int col, int width);
    int ColumnWidth(int col) const;
    int ColumnCount() const;
    QString Heading(int col) const;

    int InsertRow(int row, const QString& text);
    bool SetText(int row, int sub, const QString& text);
    QString Text(int row, int sub) const;
    bool DeleteRow(int row);
    void DeleteAllRows();
    int RowCount() const;

    int NextRow(int start, int flags) const;
    bool SetState(int row, UINT state, UINT mask);
    UINT State(int row, UINT mask) const;
    bool EnsureRowVisible(int row, bool partialOK);
    std::uint32_t SetExtendedStyle(std::uint32_t styles);
    std::uint32_t ExtendedStyle() const { return extendedStyle_; }
    // The row across every column, in the widget's coordinates; empty for a
    // row that does not exist.
    QRect RowRect(int row) const;

    bool ShowsSelectionWithoutFocus() const { return (style_ & LVS_SHOWSELALWAYS) != 0; }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* event) override;

private:
    // Which rows are selected and which has the focus, as last told.
    struct RowStates {
        std::vector<int> selected;  // ascending
        int focused = -1;
        UINT Of(int row) const;
    };
    RowStates Take() const;
    // Tells of every row whose state differs from what was last told.
    void Sync();
    void Tell(int row, UINT oldState, UINT newState, UINT changed);
    // While held, changes of state are gathered and told once, when the last
    // hold ends: a click that moves the focus and then the selection is one
    // change of each row.
    class Hold;
    // A change of the rows themselves: indices move, no state is told.
    class Quiet;
    void FitRowHeight();

    ReportModel* model_;
    std::uint32_t style_;
    std::uint32_t extendedStyle_ = 0;
    Notify notify_;
    RowStates told_;
    int holds_ = 0;
};

// From the template: the list's notifications reach `dialog` as WM_NOTIFY
// from control item.id.
QWidget* MakeListView(CDialog& dialog, const DialogItem& item, QWidget* parent);

}  // namespace velk
